// What the last open or write of a port met, in more detail than the message
// box: the command-line program names the cause from it. The causes are the
// same on every platform; the error number is the platform's own.
#pragma once

#include <QString>

#include "serial/FrameText.h"

namespace serial {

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
  FrameConversion conversion;  // for ConversionFailed
  int accepted = 0;            // bytes the driver took before a write failure

  // A new record for the next operation on the same port.
  PortFailure samePort() const {
    PortFailure next;
    next.portName = portName;
    next.device = device;
    next.byDevice = byDevice;
    next.settings = settings;
    return next;
  }
};

// One line that says why, where the system can tell: what the failure's
// cause means for this port, in the words of the platform's backend where
// they are its own. Empty for a failure with nothing to add.
QString DescribeCause(const PortFailure& failure);

}  // namespace serial
