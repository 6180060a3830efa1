// The POSIX backend of the serial port: one small function per termios
// setting, exclusive opening with lock checks, input and output that always
// come back within a bound (PosixSerial.cpp), and deciding without opening
// anything whether a device is a serial port (PosixProbe.cpp).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <termios.h>

#include "serial/Backend.h"
#include "serial/LineSettings.h"

namespace serial::posix {

// Where the backend looks for what other programs and the kernel say about
// a device; tests give temporary folders.
struct Paths {
  // The folders searched for UUCP lock files ("LCK..ttyUSB0").
  QStringList lockDirectories{QStringLiteral("/var/lock"), QStringLiteral("/run/lock")};
  // The sysfs folder with the tty classes.
  QString sysfsTtyRoot = QStringLiteral("/sys/class/tty");
  // Where udev keeps a link per USB adapter that keeps its name.
  QString byIdFolder = QStringLiteral("/dev/serial/by-id");
};

// The termios code of a standard baud rate, or std::nullopt.
std::optional<speed_t> SpeedCode(int baud);

// The baud rate of a termios speed code, or 0 for one not in the table.
int BaudRate(speed_t speed);

// One function per setting, each touching only its own flags.
void SetRawMode(termios& t);  // no echo, no line editing, no translation
void SetDataBits(termios& t, int dataBits);
void SetParity(termios& t, char parity);
void SetStopBits(termios& t, StopBits stopBits);
void SetSpeed(termios& t, speed_t speed);
void SetLocalReceiver(termios& t);  // receiver on, modem-control lines ignored
void SetNoFlowControl(termios& t);  // neither XON/XOFF nor RTS/CTS

// All of the above for these settings (a standard baud rate).
void ApplyLineSettings(termios& t, const LineSettings& settings);

// True when the terminal holds what was asked for in every flag set above.
bool TerminalTook(const termios& wanted, const termios& actual);

// The live process that a lock file in one of folders names for this
// device, if any, and the lock file itself. Stale files (a dead pid,
// unreadable text) are ignored.
struct LockHolder {
  qint64 pid = 0;
  QString lockFile;
};
std::optional<LockHolder> FindLockHolder(const QString& devicePath, const QStringList& folders);
// The same with the device's resolved path (ResolvedPath) already known:
// an open resolves it once for this and for the device check.
std::optional<LockHolder> FindLockHolder(const QString& devicePath, const QString& resolved,
                                         const QStringList& folders);

// The path with every link resolved, or empty when it leads nowhere. Plain
// realpath: the open runs it for its lock names and its device check.
QString ResolvedPath(const QString& path);

// The path as the system takes it (QFile::encodeName), kept for the last
// path asked on this thread.
QByteArray NativePath(const QString& path);

// Whether sysfs reports a fitted UART behind the legacy port name ("ttyS0").
bool LegacyUartFitted(const QString& name, const QString& sysfsTtyRoot = Paths{}.sysfsTtyRoot);

// The maker and model that sysfs gives for the USB adapter behind the
// device at path ("FTDI FT232R USB UART"; its vendor and product ids when
// the adapter names neither), or empty for a device that is not on USB.
QString UsbAdapterName(const QString& path, const QString& sysfsTtyRoot = Paths{}.sysfsTtyRoot);

// The process that holds an flock on path, from /proc/locks, or 0.
qint64 FlockHolder(const QString& path);

// The program a process runs, as a user would name it: "kalden serve" or
// "kalden board" for our own (the command and its first word), else the
// name the kernel keeps for it ("minicom"). Empty when the process is gone
// or cannot be read. procRoot stands in for /proc in tests.
QString ProgramOfProcess(qint64 pid, const QString& procRoot = QStringLiteral("/proc"));

// Present when path is a serial line: a pseudo-terminal slave under
// /dev/pts, or a terminal with a device behind its sysfs tty entry (its
// "dev" numbers those of the node), and for a legacy UART (ttyS*) only when
// the kernel reports real hardware behind it. /dev/null, /dev/tty,
// /dev/ptmx and the consoles are not. Opens nothing.
DevicePresence ProbeDevice(const QString& path, const QString& sysfsTtyRoot = Paths{}.sysfsTtyRoot);
DevicePresence ProbeDevice(const QString& path, const QString& resolved, const QString& sysfsTtyRoot);
inline bool IsSerialDevicePresent(const QString& path, const QString& sysfsTtyRoot = Paths{}.sysfsTtyRoot) {
  return ProbeDevice(path, sysfsTtyRoot).present;
}

// Opens path for reading and writing without waiting for carrier and
// without making it the controlling terminal, and reserves it: an flock and
// TIOCEXCL. Returns the descriptor, or -1 with errno set: ENOTTY when it is
// not a terminal, EBUSY when someone else holds it (an flock, or TIOCEXCL
// already set, which root's open does not stop at). A TIOCEXCL that no
// process stands behind any more (see LeftExclusive) is cleared by root's
// open and taken over. *setExclusive tells whether this open set the flag.
int OpenExclusive(const QString& path, bool* setExclusive = nullptr);

// Whether any descriptor but ownFd (this process's own, or -1) has the
// device (a character device's numbers) open, in any process, as /proc/*/fd
// shows it. Only root sees every process's descriptors; those of a process
// this user cannot look into count as holding it unless unseenAreFree. On a
// pseudo-terminal the process that holds its master is the line's far end
// (a virtual board keeps the slave open as well, so that the line stays up
// between senders): its descriptors of the slave hold nothing.
bool OpenedElsewhere(dev_t device, int ownFd = -1, bool unseenAreFree = false);

// True for a pseudo-terminal whose exclusive flag outlived the program that
// set it: a holder killed with SIGKILL leaves the flag on the terminal for
// as long as the other side stays open, while no process but the far end
// has the device open and none holds an flock on it. (A real adapter loses the flag with its last
// descriptor.) Asked when an open was refused with EBUSY. A user who is not
// root cannot see root's or other users' descriptors: on a line of their
// own those are taken to be none, since only root could have opened it
// there; on anyone else's line nothing is concluded.
bool LeftExclusive(const QString& path);

// For the far end of a pseudo-terminal, which keeps its slave open at
// slaveFd: clears an exclusive flag that no program stands behind any more
// (LeftExclusive). No one else can: the kernel lets only root open the
// line while the flag is set. A flag that a live sender holds stays. True
// when it cleared one.
bool ClearLeftExclusive(int slaveFd);

// Gives up the reservation and closes fd: TIOCNXCL only when clearExclusive
// (the flag was ours). Output still queued is discarded first, so that close
// itself cannot wait for a line that never drains.
void CloseExclusive(int fd, bool clearExclusive);

// Bytes still queued for output, or -1 when the device cannot tell.
int QueuedOutput(int fd);

// True for the far end of a pseudo-terminal: it has no wire and no
// transmitter, its bytes are with the other side as soon as they are written.
bool IsPseudoTerminal(int fd);

// Hands data to the driver and waits until it has left, all within
// boundMs; minLineMs is how long the bytes need on the line at the least,
// waited for when the device cannot report that its transmitter is empty.
// interrupted, when given, is asked on every wait; true ends the write.
WriteResult WriteAndDrain(int fd, const char* data, int size, int boundMs, int minLineMs,
                          const std::function<bool()>& interrupted = {});

// Waits up to boundMs for the queued output to leave.
void DrainBounded(int fd, int boundMs);

// Reads up to maxBytes: returns when maxBytes arrived, when intervalMs pass
// after a byte without another one, or after totalMs (0: takes only what is
// there already). error is set when the read failed.
QByteArray ReadBounded(int fd, int maxBytes, int intervalMs, int totalMs, int* error);

// The backend over these functions: one open descriptor at a time.
class PosixBackend final : public Backend {
 public:
  explicit PosixBackend(Paths paths = {}) : m_paths(std::move(paths)) {}
  ~PosixBackend() override { close(); }

  bool open(const QString& device, PortFailure& failure) override;
  int setTimeouts(const CommTimeouts& timeouts) override;
  int setLine(const LineSettings& line) override;
  WriteResult write(const std::uint8_t* data, int size, int boundMs, int lineMs,
                    const Interruption& interrupted) override;
  QByteArray read(int maxBytes, int intervalMs, int totalMs, int* error) override;
  int queuedOutput() override;
  void drain(int boundMs) override;
  void close() override;
  qintptr handle() const override { return m_fd; }
  bool hungUp() const override;
  DevicePresence probe(const QString& device) const override;
  QString errorText(int error) const override;
  qint64 holderOf(const QString& device) const override;
  QString accessAdvice(const QString& device) const override;
  bool mayOpen(const QString& device) const override;
  QString adapterName(const QString& device) const override;
  QString stableName(const QString& device) const override;

 private:
  Paths m_paths;
  int m_fd = -1;
  // Whether the open device drives a real line whose bytes take time to leave.
  bool m_hasLine = true;
  // Whether our open set TIOCEXCL, so that our close clears it.
  bool m_setExclusive = false;
};

}  // namespace serial::posix
