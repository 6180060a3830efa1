#include "PosixSerial.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <climits>
#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#ifndef TIOCGEXCL
#define TIOCGEXCL _IOR('T', 0x40, int)  // Linux 3.8 and later
#endif

namespace serial::posix {
namespace {

struct SpeedEntry {
  int baud;
  speed_t code;
};

constexpr SpeedEntry kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

constexpr tcflag_t kInputFlags = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY |
                                 INPCK;
constexpr tcflag_t kLocalFlags = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
constexpr tcflag_t kControlFlags = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CLOCAL | CREAD;

bool isLive(qint64 pid) {
  if (pid <= 0 || pid > 0x3fffffff)
    return false;
  // EPERM: the process exists but belongs to someone else.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::optional<qint64> lockFilePid(const QByteArray& file) {
  // Plain calls: this runs for every lock folder and name on every open,
  // and nearly always finds nothing. The lock folders are writable by
  // everyone, so the name may be a FIFO (a plain open would wait for a
  // writer forever) or a link to a device (opening it could raise its
  // modem lines or wait for carrier): only a regular file is read.
  const int fd = ::open(file.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  char buffer[64];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n <= 0)
    return std::nullopt;
  const QByteArray content(buffer, int(n));
  // HDB style is the pid as ten characters of text; the older binary style
  // is a native four-byte integer.
  bool ok = false;
  const qint64 pid = content.trimmed().toLongLong(&ok);
  if (ok)
    return pid;
  if (content.size() == 4) {
    qint32 binary = 0;
    std::memcpy(&binary, content.constData(), 4);
    return binary;
  }
  return std::nullopt;
}

// Lock file names for a device: "LCK..ttyUSB0" for /dev/ttyUSB0, and for a
// device in a sub-folder of /dev the lockdev form with '_' ("LCK..pts_3").
QStringList lockNames(const QString& devicePath, const QString& resolved) {
  QStringList names;
  auto add = [&](const QString& path) {
    if (path.isEmpty())
      return;
    const QString base = path.mid(path.lastIndexOf(u'/') + 1);
    if (!base.isEmpty() && !names.contains(base))
      names << base;
    if (path.startsWith(QLatin1String("/dev/"))) {
      QString underDev = path.mid(5);
      underDev.replace(u'/', u'_');
      if (!names.contains(underDev))
        names << underDev;
    }
  };
  add(devicePath);
  // The device behind a link (a /dev/serial/by-id name) is locked under its
  // own name by other programs.
  add(resolved);
  return names;
}

// The number of a Unix98 pseudo-terminal slave (/dev/pts/N) from its device
// numbers, or -1 for any other device. The kernel numbers them on from
// major 136 minor 0, so past 255 the minor grows on.
int pseudoTerminalIndex(dev_t device) {
  const unsigned int m = major(device);
  if (m < 136 || m > 143)
    return -1;
  return int((m - 136) * 256 + minor(device));
}

// Whether descriptor fdName of the process at procFolder, a character device
// numbered device, is the master of pseudo-terminal index: /dev/ptmx, whose
// fdinfo names the terminal it made ("tty-index:"). A kernel that does not
// name it leaves the far end unknown.
bool isMasterOf(dev_t device, const QByteArray& procFolder, const char* fdName, int index) {
  if (major(device) != 5 || minor(device) != 2)
    return false;
  const int fd = ::open((procFolder + "/fdinfo/" + fdName).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  char buffer[512];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0)
    return false;
  static const QByteArray kKey = QByteArrayLiteral("tty-index:");
  const QByteArray info(buffer, n);
  const qsizetype at = info.indexOf(kKey);
  if (at < 0)
    return false;
  const qsizetype end = info.indexOf('\n', at);
  bool ok = false;
  const int named = info.mid(at + kKey.size(), end < 0 ? -1 : end - at - kKey.size()).trimmed().toInt(&ok);
  return ok && named == index;
}

// A hung-up line or an unplugged adapter.
bool hangUpError(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

PortFailure::Cause causeOfOpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTTY:  // not a terminal line
    case ENXIO:
    case ENODEV:
    case EIO:  // a legacy UART node with no chip behind it opens with EIO
      return PortFailure::Cause::NoDevice;
    case EACCES:
    case EPERM: return PortFailure::Cause::PermissionDenied;
    case EBUSY: return PortFailure::Cause::InUse;
    default: return PortFailure::Cause::OpenFailed;
  }
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

std::optional<speed_t> SpeedCode(int baud) {
  for (const SpeedEntry& entry : kSpeeds) {
    if (entry.baud == baud)
      return entry.code;
  }
  return std::nullopt;
}

int BaudRate(speed_t speed) {
  for (const SpeedEntry& entry : kSpeeds) {
    if (entry.code == speed)
      return entry.baud;
  }
  return 0;
}

void SetRawMode(termios& t) {
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~kLocalFlags;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

void SetDataBits(termios& t, int dataBits) {
  t.c_cflag &= ~CSIZE;
  switch (dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
}

void SetParity(termios& t, char parity) {
  t.c_cflag &= ~(PARENB | PARODD | CMSPAR);
  t.c_iflag &= ~INPCK;
  switch (parity) {
    case 'e': t.c_cflag |= PARENB; break;
    case 'o': t.c_cflag |= PARENB | PARODD; break;
    case 'm': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 's': t.c_cflag |= PARENB | CMSPAR; break;
    default: return;
  }
  t.c_iflag |= INPCK;
}

void SetStopBits(termios& t, StopBits stopBits) {
  // With five data bits the UART sends 1.5 stop bits where CSTOPB asks for two.
  if (stopBits == StopBits::One)
    t.c_cflag &= ~CSTOPB;
  else
    t.c_cflag |= CSTOPB;
}

void SetSpeed(termios& t, speed_t speed) {
  cfsetospeed(&t, speed);
  cfsetispeed(&t, speed);
}

void SetLocalReceiver(termios& t) { t.c_cflag |= CLOCAL | CREAD; }

void SetNoFlowControl(termios& t) {
  t.c_cflag &= ~CRTSCTS;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
}

void ApplyLineSettings(termios& t, const LineSettings& settings) {
  SetRawMode(t);
  SetDataBits(t, settings.dataBits);
  SetParity(t, settings.parity);
  SetStopBits(t, settings.stopBits);
  SetSpeed(t, SpeedCode(settings.baud).value_or(B0));
  SetLocalReceiver(t);
  SetNoFlowControl(t);
}

bool TerminalTook(const termios& wanted, const termios& actual) {
  tcflag_t control = kControlFlags;
  if (wanted.c_cflag & PARENB)
    control |= CMSPAR;
  return (wanted.c_cflag & control) == (actual.c_cflag & control) &&
         (wanted.c_iflag & kInputFlags) == (actual.c_iflag & kInputFlags) &&
         (wanted.c_oflag & OPOST) == (actual.c_oflag & OPOST) &&
         (wanted.c_lflag & kLocalFlags) == (actual.c_lflag & kLocalFlags) &&
         cfgetospeed(&wanted) == cfgetospeed(&actual) && cfgetispeed(&wanted) == cfgetispeed(&actual);
}

QByteArray NativePath(const QString& path) {
  // An open asks for the same device's name several times, and a program
  // opens the same device again and again: the last one is kept.
  thread_local QString last;
  thread_local QByteArray native;
  if (path != last) {
    native = QFile::encodeName(path);
    last = path;
  }
  return native;
}

QString ResolvedPath(const QString& path) {
  char resolved[PATH_MAX];
  if (!::realpath(NativePath(path).constData(), resolved))
    return {};
  // Nearly always the same answer as the last time: no new text for it.
  thread_local QByteArray lastNative;
  thread_local QString last;
  if (lastNative != resolved) {
    lastNative = resolved;
    last = QFile::decodeName(lastNative);
  }
  return last;
}

std::optional<LockHolder> FindLockHolder(const QString& devicePath, const QStringList& folders) {
  return FindLockHolder(devicePath, ResolvedPath(devicePath), folders);
}

std::optional<LockHolder> FindLockHolder(const QString& devicePath, const QString& resolved,
                                         const QStringList& folders) {
  // A program opens the same device again and again (serve, the window):
  // the lock file names are made once for it. Per thread, as serve's
  // writer opens too.
  struct Names {
    QString device, resolved;
    QStringList folders;
    QList<QByteArray> files;
  };
  thread_local Names made;
  if (made.files.isEmpty() || made.device != devicePath || made.resolved != resolved || made.folders != folders) {
    made = {devicePath, resolved, folders, {}};
    const QStringList names = lockNames(devicePath, resolved);
    for (const QString& folder : folders) {
      for (const QString& name : names)
        made.files << QFile::encodeName(folder + QStringLiteral("/LCK..") + name);
    }
  }
  for (const QByteArray& file : made.files) {
    const std::optional<qint64> pid = lockFilePid(file);
    if (pid && *pid != ::getpid() && isLive(*pid))
      return LockHolder{*pid, QFile::decodeName(file)};
  }
  return std::nullopt;
}

int OpenExclusive(const QString& path, bool* setExclusive) {
  if (setExclusive)
    *setExclusive = false;
  const int fd = ::open(NativePath(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return -1;
  auto fail = [fd](int error) {
    ::close(fd);
    errno = error;
    return -1;
  };
  // The probe let it through, but what opened may not be what was probed:
  // nothing but a terminal line is configured or written.
  if (!::isatty(fd))
    return fail(ENOTTY);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    return fail(errno == EWOULDBLOCK ? EBUSY : errno);
  // Root opens a terminal that another program holds with TIOCEXCL, as if
  // it were free; the flag says it is not.
  int exclusive = 0;
  if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) {
    // A flag with nobody behind it but the line's far end is left over,
    // not a holder: root, which sees every process, may clear it.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || OpenedElsewhere(st.st_rdev, fd) || ::ioctl(fd, TIOCNXCL) != 0)
      return fail(EBUSY);
  }
  if (::ioctl(fd, TIOCEXCL) == 0 && setExclusive)
    *setExclusive = true;
  return fd;
}

bool OpenedElsewhere(dev_t device, int ownFd, bool unseenAreFree) {
  DIR* proc = ::opendir("/proc");
  if (!proc)
    return true;  // nothing to go by: count it as held
  const QByteArray self = QByteArray::number(qint64(::getpid()));
  const QByteArray own = ownFd >= 0 ? QByteArray::number(ownFd) : QByteArray();
  const int ptyIndex = pseudoTerminalIndex(device);
  bool found = false;
  while (const dirent* entry = ::readdir(proc)) {
    const QByteArray pid(entry->d_name);
    if (found || pid.isEmpty() ||
        !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const QByteArray procFolder = "/proc/" + pid;
    DIR* fds = ::opendir((procFolder + "/fd").constData());
    if (!fds) {
      // Ended meanwhile (ENOENT), or another user's, which this one cannot
      // look into.
      found = errno != ENOENT && !unseenAreFree;
      continue;
    }
    bool opened = false;
    bool farEnd = false;
    while (const dirent* fdEntry = ::readdir(fds)) {
      if (fdEntry->d_name[0] == '.' || (pid == self && own == fdEntry->d_name))
        continue;
      struct stat st {};
      if (::stat((procFolder + "/fd/" + fdEntry->d_name).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        continue;
      if (st.st_rdev == device)
        opened = true;
      else if (ptyIndex >= 0 && !farEnd)
        farEnd = isMasterOf(st.st_rdev, procFolder, fdEntry->d_name, ptyIndex);
      // Only a pseudo-terminal has a far end to look for.
      if (opened && (ptyIndex < 0 || farEnd))
        break;
    }
    ::closedir(fds);
    found = opened && !farEnd;
  }
  ::closedir(proc);
  return found;
}

bool LeftExclusive(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
    return false;
  // A far end that locks the line with an flock holds it like any program.
  return pseudoTerminalIndex(st.st_rdev) >= 0 && FlockHolder(path) == 0 &&
         !OpenedElsewhere(st.st_rdev, -1, st.st_uid == ::geteuid());
}

bool ClearLeftExclusive(int slaveFd) {
  int exclusive = 0;
  if (::ioctl(slaveFd, TIOCGEXCL, &exclusive) != 0 || !exclusive)
    return false;
  char name[PATH_MAX];
  if (::ttyname_r(slaveFd, name, sizeof name) != 0)
    return false;
  return LeftExclusive(QFile::decodeName(name)) && ::ioctl(slaveFd, TIOCNXCL) == 0;
}

void CloseExclusive(int fd, bool clearExclusive) {
  if (fd < 0)
    return;
  if (::isatty(fd)) {
    if (QueuedOutput(fd) > 0)
      ::tcflush(fd, TCOFLUSH);
    // The exclusive flag lives on the terminal, not on our descriptor: a
    // pseudo-terminal that another process keeps open would stay locked.
    // Only a flag of our own is cleared, never another program's.
    if (clearExclusive)
      ::ioctl(fd, TIOCNXCL);
  }
  ::close(fd);  // never retried: on Linux the descriptor is gone either way
}

bool IsPseudoTerminal(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
    return false;
  // Unix98 slaves use majors 136 to 143; the old BSD-style slaves major 3.
  const unsigned int m = major(st.st_rdev);
  return (m >= 136 && m <= 143) || m == 3;
}

int QueuedOutput(int fd) {
  int queued = 0;
  if (::ioctl(fd, TIOCOUTQ, &queued) != 0)
    return -1;
  return queued;
}

WriteResult WriteAndDrain(int fd, const char* data, int size, int boundMs, int minLineMs,
                          const std::function<bool()>& interrupted) {
  WriteResult result;
  // A signal ends poll() and the sleeps early (EINTR), so this is asked
  // within a few milliseconds of a request.
  auto stopped = [&] {
    if (!interrupted || !interrupted())
      return false;
    result.error = EINTR;
    result.cause = PortFailure::Cause::Interrupted;
    return true;
  };
  QElapsedTimer since;
  since.start();
  const QDeadlineTimer deadline(boundMs);

  while (result.accepted < size) {
    const ssize_t n = ::write(fd, data + result.accepted, size_t(size - result.accepted));
    if (n > 0) {
      result.accepted += int(n);
      continue;
    }
    if (stopped())
      break;
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno != EAGAIN) {
      result.error = errno;
      result.cause = hangUpError(errno) ? PortFailure::Cause::DeviceGone : PortFailure::Cause::WriteFailed;
      break;
    }
    // The output buffer is full: wait for room, but never past the bound.
    const qint64 left = deadline.remainingTime();
    if (left <= 0) {
      result.error = ETIMEDOUT;
      result.cause = PortFailure::Cause::WriteTimedOut;
      break;
    }
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, int(left));
    if (ready < 0 && errno != EINTR) {
      result.error = errno;
      result.cause = PortFailure::Cause::WriteFailed;
      break;
    }
    if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      result.error = EIO;
      result.cause = PortFailure::Cause::DeviceGone;
      break;
    }
  }

  if (result.accepted == 0)
    return result;

  // Wait until the bytes have left the driver and, where the UART can tell,
  // its transmitter; elsewhere wait at least their time on the line, for the
  // FIFO of an adapter that no call can see.
  int lastQueued = result.accepted;
  for (;;) {
    const int queued = QueuedOutput(fd);
    if (queued < 0) {
      if (hangUpError(errno)) {
        result.error = errno;
        result.cause = PortFailure::Cause::DeviceGone;
        break;
      }
      lastQueued = 0;  // a device that cannot count its queue: trust the write
    } else {
      lastQueued = std::min(queued, result.accepted);
    }
    bool lineDone;
    unsigned int lsr = 0;
    if (::ioctl(fd, TIOCSERGETLSR, &lsr) == 0)
      lineDone = (lsr & TIOCSER_TEMT) != 0;
    else
      lineDone = since.elapsed() >= minLineMs;
    if (lastQueued == 0 && lineDone)
      break;
    if (stopped())
      break;
    const qint64 left = deadline.remainingTime();
    if (left <= 0) {
      if (!result.error) {
        result.error = ETIMEDOUT;
        result.cause = PortFailure::Cause::WriteTimedOut;
      }
      break;
    }
    sleepMs(int(std::min<qint64>(left, 2)));
  }
  result.sent = result.accepted - lastQueued;
  return result;
}

void DrainBounded(int fd, int boundMs) {
  const QDeadlineTimer deadline(boundMs);
  while (QueuedOutput(fd) > 0 && !deadline.hasExpired())
    sleepMs(int(std::min<qint64>(deadline.remainingTime(), 2)));
}

QByteArray ReadBounded(int fd, int maxBytes, int intervalMs, int totalMs, int* error) {
  QByteArray received;
  if (error)
    *error = 0;
  const QDeadlineTimer total(totalMs);
  bool looked = false;
  char chunk[256];
  while (received.size() < maxBytes) {
    qint64 wait = total.remainingTime();
    if (!received.isEmpty())
      wait = std::min<qint64>(wait, intervalMs);
    // With no time left, one look still takes what is there already.
    if (wait <= 0 && (!received.isEmpty() || looked))
      break;
    looked = true;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, int(std::max<qint64>(wait, 0)));
    if (ready < 0) {
      if (errno == EINTR)
        continue;
      if (error)
        *error = errno;
      break;
    }
    if (ready == 0)
      break;
    if (p.revents & POLLIN) {
      const int want = std::min<int>(int(sizeof chunk), maxBytes - int(received.size()));
      const ssize_t n = ::read(fd, chunk, size_t(want));
      if (n > 0) {
        received.append(chunk, n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR))
        continue;
      if (error)
        *error = n < 0 ? errno : EIO;
      break;
    }
    if (error)
      *error = EIO;  // hung up or in error with nothing to read
    break;
  }
  return received;
}

bool PosixBackend::open(const QString& device, PortFailure& failure) {
  close();
  // Resolved once, for the lock names and the device check.
  const QString resolved = ResolvedPath(device);
  if (const auto holder = FindLockHolder(device, resolved, m_paths.lockDirectories)) {
    failure.cause = PortFailure::Cause::InUse;
    failure.error = EBUSY;
    failure.holderPid = holder->pid;
    failure.lockFile = holder->lockFile;
    failure.holderProgram = ProgramOfProcess(holder->pid);
    return false;
  }
  // Only a serial line is a port: /dev/null, /dev/tty or /dev/ptmx
  // mapped by mistake fail as a missing port does, before they are opened.
  if (const DevicePresence presence = ProbeDevice(device, resolved, m_paths.sysfsTtyRoot); !presence.present) {
    failure.cause = PortFailure::Cause::NoDevice;
    failure.error = presence.exists ? ENOTTY : ENOENT;
    return false;
  }
  m_fd = OpenExclusive(device, &m_setExclusive);
  if (m_fd < 0) {
    failure.error = errno;
    failure.cause = causeOfOpenError(failure.error);
    failure.leftExclusive = failure.error == EBUSY && LeftExclusive(device);
    if (failure.cause == PortFailure::Cause::InUse) {
      failure.holderPid = FlockHolder(device);  // 0 for a holder that set only TIOCEXCL
      failure.holderProgram = ProgramOfProcess(failure.holderPid);
    }
    return false;
  }
  m_hasLine = !IsPseudoTerminal(m_fd);
  return true;
}

int PosixBackend::setTimeouts(const CommTimeouts&) {
  // The bounds are kept by the port and applied to every call; what is
  // checked here is that there is a terminal to apply them to, so that
  // anything else is refused before a byte could be written to it.
  termios current{};
  return ::tcgetattr(m_fd, &current) == 0 ? 0 : errno;
}

int PosixBackend::setLine(const LineSettings& line) {
  // Apply, then read back: a terminal may quietly keep its own value for a
  // flag it does not support.
  termios wanted{};
  if (::tcgetattr(m_fd, &wanted) != 0)
    return errno;
  ApplyLineSettings(wanted, line);
  termios actual{};
  if (::tcsetattr(m_fd, TCSANOW, &wanted) != 0)
    return errno;
  if (::tcgetattr(m_fd, &actual) != 0)
    return errno;
  return TerminalTook(wanted, actual) ? 0 : EINVAL;
}

WriteResult PosixBackend::write(const std::uint8_t* data, int size, int boundMs, int lineMs,
                                const Interruption& interrupted) {
  // Without a wire there is no line time to wait for.
  return WriteAndDrain(m_fd, reinterpret_cast<const char*>(data), size, boundMs, m_hasLine ? lineMs : 0,
                       interrupted);
}

bool PosixBackend::hungUp() const {
  if (m_fd < 0)
    return true;
  pollfd p{m_fd, POLLOUT, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

QByteArray PosixBackend::read(int maxBytes, int intervalMs, int totalMs, int* error) {
  return ReadBounded(m_fd, maxBytes, intervalMs, totalMs, error);
}

int PosixBackend::queuedOutput() { return QueuedOutput(m_fd); }

void PosixBackend::drain(int boundMs) { DrainBounded(m_fd, boundMs); }

QString PosixBackend::errorText(int error) const { return QString::fromLocal8Bit(::strerror(error)); }

void PosixBackend::close() {
  CloseExclusive(m_fd, m_setExclusive);
  m_fd = -1;
  m_setExclusive = false;
}

}  // namespace serial::posix

namespace serial {

std::unique_ptr<Backend> CreateBackend() { return std::make_unique<posix::PosixBackend>(); }

}  // namespace serial
