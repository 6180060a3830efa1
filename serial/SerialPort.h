// The serial module: the one port the program uses at a time, opened and
// configured by OpenPort, written by WritePort and closed by ClosePort. It
// tells the user about a port it cannot open or configure in a message box;
// everything else is reported through results.
#pragma once

#include <QString>

#include "serial/FrameText.h"

namespace serial {

// The time-outs that OpenPort sets, in milliseconds.
struct CommTimeouts {
  int ReadIntervalTimeout = 0;
  int ReadTotalTimeoutMultiplier = 0;
  int ReadTotalTimeoutConstant = 0;
  int WriteTotalTimeoutMultiplier = 0;
  int WriteTotalTimeoutConstant = 0;
};

inline constexpr CommTimeouts PortTimeouts{20, 1, 1, 1, 10};

// Opens portName ("COM3") and configures it from settings ("2400,n,8,1").
// On any failure it shows the message of the failing step, leaves no port
// open and returns false.
bool OpenPort(const QString& portName, const QString& settings);

// Converts the frame text to bytes and writes them to the open port in one
// write; returns how many reached the line, 0 when the text does not convert
// or no port is open.
qint16 WritePort(const QString& frameText);

// Up to 255 received bytes, one Latin-1 character per byte; the empty text
// when nothing arrived within the read time-outs or the read failed.
QString ReadPort();

// Waits, within a bound, until the bytes written so far have left.
void FlushPort();

// Closes the open port; does nothing when none is open.
void ClosePort();

// The descriptor of the open port, or -1.
int PortHandle();

// The module's buffer: WritePort converts into it, ReadPort reads into it.
const PortBufferArray& PortBuffer();

// Longest time WritePort may take for count bytes at the open port's line
// settings (or at 2400,n,8,1 when none is open).
int WriteBoundMs(int count);

// What the last OpenPort or WritePort met, in more detail than the message
// box: the command-line program names the cause from it.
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
  };
  Cause cause = Cause::None;
  int error = 0;          // errno
  QString portName;
  QString device;         // mapped path, empty when none
  qint64 holderPid = 0;   // for InUse, when a lock file names the holder
  QString lockFile;
  FrameConversion conversion;  // for ConversionFailed
  int accepted = 0;       // bytes the driver took before a write failure
};

const PortFailure& LastPortFailure();

}  // namespace serial
