// What an open or a write of a port met, handed back as a value: the window
// and the command-line program both make their messages from it, and name
// the cause. The causes are the same on every platform; the error number is
// the platform's own.
#pragma once

#include <QList>
#include <QString>

#include "protocol/FrameText.h"

namespace serial {

class Backend;

struct PortFailure {
  enum class Cause {
    None,
    NoMapping,         // the name maps to no device
    NoDevice,          // the mapped path does not exist, or nothing answers behind it
    PermissionDenied,  // the device exists but may not be opened
    InUse,             // another process holds it
    OpenFailed,        // any other failure to open
    NotATerminal,      // step 3: a file or other non-terminal mapped
    BadSettings,       // step 4: the settings text was rejected
    SettingsRefused,   // step 5: the terminal did not take the settings
    ConversionFailed,  // the frame text did not convert
    NotOpen,           // WritePort without an open port
    DeviceGone,        // hung up or unplugged during the write
    WriteTimedOut,     // the bytes did not leave within the bound
    WriteFailed,       // any other write failure
    Interrupted,       // the write was stopped by a request to end the program
  };
  Cause cause = Cause::None;
  int error = 0;  // the platform's error number (errno on POSIX)
  QString portName;
  QString device;         // mapped path, empty when none
  bool byDevice = false;  // opened by its device path, with no port name to map
  QString settings;       // the settings text of the open
  qint64 holderPid = 0;   // for InUse, when a lock file names the holder
  QString lockFile;
  bool leftExclusive = false;  // for InUse: a reservation whose program has ended
  // For InUse, the holder's program ("kalden serve", "minicom") when it can
  // be known; holderPid is then set also for a holder known by its flock,
  // with lockFile empty.
  QString holderProgram;
  protocol::TextConversion conversion;  // for ConversionFailed
  int accepted = 0;                     // bytes the driver took before a write failure
  int due = 0;                          // for a write: the bytes the frame text converts to
  int sent = 0;                         // for a write: the bytes that reached the line

  // A new record for the next operation on the same port.
  PortFailure samePort() const {
    PortFailure next;
    next.portName = portName;
    next.device = device;
    next.byDevice = byDevice;
    next.settings = settings;
    return next;
  }

  // Whether the port could not be opened or configured (rather than a
  // write that failed on an open port).
  bool duringOpen() const;
};

// What a frame text that does not convert fails on, for a line that
// begins "the frame text cannot be converted: "; empty when it converts.
QString DescribeConversion(const protocol::TextConversion& conversion);

// One line that says why, where the system can tell: what the failure's
// cause means for this port, in the words of backend (the one that met it)
// where they are its own. Empty for a failure with nothing to add.
QString DescribeCause(const PortFailure& failure, const Backend& backend);

// One of the window's message boxes for a failed send; the command-line
// program prints its text as a line.
struct PortMessage {
  enum class ShownBy {
    OpenPort,    // the open's own box, naming the step that failed
    SendAction,  // the send action's box after it
  };
  ShownBy shownBy = ShownBy::SendAction;
  QString text;
  bool exclamation = false;  // the warning icon; otherwise OK only, no icon
  QString details;           // the cause line, behind the box's details button
};

// The boxes for failure, in the order they are shown: for a port that
// could not be opened or configured, the open's box of the failing step and
// then "<port> Порт не доступен"; for a frame that did not go out whole,
// "<port> Данные не отправлены". Each box's details are the cause line.
QList<PortMessage> FailureMessages(const PortFailure& failure, const Backend& backend);

}  // namespace serial
