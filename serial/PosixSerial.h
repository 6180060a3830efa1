// The POSIX layer under the serial module: the line settings text, one small
// function per termios setting, exclusive opening with lock checks, and
// input and output that always come back within a bound.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <termios.h>

namespace serial::posix {

enum class StopBits { One, OneAndHalf, Two };

// What a settings text such as "2400,n,8,1" asks for.
struct LineSettings {
  int baud = 0;
  speed_t speed = B0;
  char parity = 'n';  // n, e, o, m (mark) or s (space)
  int dataBits = 8;
  StopBits stopBits = StopBits::One;
  bool operator==(const LineSettings&) const = default;
};

// The termios code of a standard baud rate, or std::nullopt.
std::optional<speed_t> SpeedCode(int baud);

// The baud rate of a termios speed code, or 0 for one not in the table.
int BaudRate(speed_t speed);

// Parses "baud,parity,data,stop" (spaces around the fields allowed, the
// parity letter in either case). 1.5 stop bits exist only with 5 data bits,
// and 2 stop bits only with 6 to 8, as on the UARTs that offer them.
std::optional<LineSettings> ParseLineSettings(QStringView text);

// One function per setting, each touching only its own flags.
void SetRawMode(termios& t);  // no echo, no line editing, no translation
void SetDataBits(termios& t, int dataBits);
void SetParity(termios& t, char parity);
void SetStopBits(termios& t, StopBits stopBits);
void SetSpeed(termios& t, speed_t speed);
void SetLocalReceiver(termios& t);  // receiver on, modem-control lines ignored
void SetNoFlowControl(termios& t);  // neither XON/XOFF nor RTS/CTS

// All of the above for these settings.
void ApplyLineSettings(termios& t, const LineSettings& settings);

// True when the terminal holds what was asked for in every flag set above.
bool TerminalTook(const termios& wanted, const termios& actual);

// Bits on the line per character (start, data, parity, stop) in halves, so
// that 1.5 stop bits count exactly.
int HalfBitsPerCharacter(const LineSettings& settings);

// Milliseconds that count characters need on the line, rounded up.
int LineTimeMs(int count, const LineSettings& settings);

// The folders searched for UUCP lock files ("LCK..ttyUSB0"); tests point
// them at a temporary folder.
QStringList LockDirectories();
void SetLockDirectories(const QStringList& folders);

// The live process that a lock file names for this device, if any, and the
// lock file itself. Stale files (a dead pid, unreadable text) are ignored.
struct LockHolder {
  qint64 pid = 0;
  QString lockFile;
};
std::optional<LockHolder> FindLockHolder(const QString& devicePath);

// The sysfs folder with the tty classes; tests give a fake one.
QString SysfsTtyRoot();
void SetSysfsTtyRoot(const QString& folder);

// Whether sysfs reports a fitted UART behind the legacy port name ("ttyS0").
bool LegacyUartFitted(const QString& name);

// True when path is a character device, and for a legacy UART (ttyS*) only
// when the kernel reports real hardware behind it. Opens nothing.
bool IsSerialDevicePresent(const QString& path);

// Opens path for reading and writing without waiting for carrier and
// without making it the controlling terminal, and reserves it: an flock and,
// for a terminal, TIOCEXCL. Returns the descriptor, or -1 with errno set
// (EBUSY when someone else holds the device).
int OpenExclusive(const QString& path);

// Gives up the reservation and closes fd. Output still queued is discarded
// first, so that close itself cannot wait for a line that never drains.
void CloseExclusive(int fd);

// Bytes still queued for output, or -1 when the device cannot tell.
int QueuedOutput(int fd);

// True for the far end of a pseudo-terminal: it has no wire and no
// transmitter, its bytes are with the other side as soon as they are written.
bool IsPseudoTerminal(int fd);

struct WriteResult {
  int accepted = 0;   // taken by the driver
  int sent = 0;       // accepted and no longer queued when the wait ended
  int error = 0;      // errno of the failure that ended it, or 0
  bool hungUp = false;
};

// Hands data to the driver and waits until it has left, all within
// boundMs; minLineMs is how long the bytes need on the line at the least,
// waited for when the device cannot report that its transmitter is empty.
WriteResult WriteAndDrain(int fd, const char* data, int size, int boundMs, int minLineMs);

// Waits up to boundMs for the queued output to leave.
void DrainBounded(int fd, int boundMs);

// Reads up to maxBytes: returns when maxBytes arrived, when intervalMs pass
// after a byte without another one, or after totalMs. error is set when the
// read failed.
QByteArray ReadBounded(int fd, int maxBytes, int intervalMs, int totalMs, int* error);

}  // namespace serial::posix
