// The command-line program's POSIX side: the virtual board's line on a
// pseudo-terminal or on the open port, and standard input, each read through
// a socket notifier; the X11 or Wayland display a window needs; the
// terminal's width; a secret taken out of the environment. The server's Unix-domain socket is in
// PosixServeSocket.cpp.
#include "cli/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <utility>
#include <unistd.h>

#include "cli/BoardLine.h"
#include "cli/ServePlatform.h"
#include "serial/PosixSerial.h"
#include "serial/SerialPort.h"

namespace {

// Reads fd whenever the event loop sees bytes waiting: all there is from a
// non-blocking descriptor, one read from a blocking one (standard input,
// whose flags it shares with the shell and which are left as they are).
class DescriptorReader {
 public:
  DescriptorReader(int fd, std::function<void(const QByteArray&)> arrived, std::function<void()> ended)
      : m_fd(fd),
        m_nonBlocking(::fcntl(fd, F_GETFL) & O_NONBLOCK),
        m_arrived(std::move(arrived)),
        m_ended(std::move(ended)),
        m_notifier(fd, QSocketNotifier::Read) {
    QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { readAvailable(); });
  }

  void stop() {
    m_stopped = true;
    m_notifier.setEnabled(false);
  }
  // Until the end: once reading has stopped, it stays stopped.
  void setEnabled(bool enabled) { m_notifier.setEnabled(enabled && !m_stopped); }

 private:
  void readAvailable() {
    char buffer[4096];
    while (m_notifier.isEnabled()) {
      const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
      if (n > 0) {
        m_arrived(QByteArray(buffer, n));
        if (!m_nonBlocking)
          return;
        continue;
      }
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0 && errno == EAGAIN)
        return;
      // End of file, or EIO: the other end hung up or the adapter went away.
      stop();
      m_ended();
      return;
    }
  }

  int m_fd;
  bool m_nonBlocking;
  bool m_stopped = false;
  std::function<void(const QByteArray&)> m_arrived;
  std::function<void()> m_ended;
  QSocketNotifier m_notifier;
};

}  // namespace

namespace board {
namespace {

QString describeLine(const termios& t) {
  const int baud = serial::posix::BaudRate(cfgetospeed(&t));
  const int bits = (t.c_cflag & CSIZE) == CS5   ? 5
                   : (t.c_cflag & CSIZE) == CS6 ? 6
                   : (t.c_cflag & CSIZE) == CS7 ? 7
                                                : 8;
  const char parity = !(t.c_cflag & PARENB) ? 'n' : (t.c_cflag & PARODD) ? 'o' : 'e';
  return QStringLiteral("%1,%2,%3,%4").arg(baud).arg(QChar(parity)).arg(bits).arg(t.c_cflag & CSTOPB ? 2 : 1);
}

class PosixBoardLine final : public BoardLine {
 public:
  // fd is what is read; ptySlave, when not -1, the pseudo-terminal's far
  // end, held open and closed with the line (fd too, when owned).
  PosixBoardLine(int fd, bool ownsFd, int ptySlave)
      : m_fd(fd),
        m_ownsFd(ownsFd),
        m_ptySlave(ptySlave),
        m_reader(
            fd, [this](const QByteArray& bytes) { emit bytesArrived(bytes); }, [this] { emit lineGone(); }) {
    if (m_ptySlave < 0)
      return;
    // A sender killed with SIGKILL leaves its exclusive flag on our line,
    // which only root could open then; as the far end that keeps the slave,
    // the board may clear it, so that the next sender gets through.
    m_freeLine.setInterval(FreeLineMs);
    QObject::connect(&m_freeLine, &QTimer::timeout, this,
                     [this] { serial::posix::ClearLeftExclusive(m_ptySlave); });
    m_freeLine.start();
  }

  ~PosixBoardLine() override {
    m_reader.stop();
    if (m_ownsFd)
      ::close(m_fd);
    if (m_ptySlave >= 0)
      ::close(m_ptySlave);
  }

  QString senderDevice() const override {
    return m_ptySlave >= 0 ? QString::fromLocal8Bit(::ttyname(m_ptySlave)) : QString();
  }

  QString senderSettings() const override {
    termios t{};
    if (m_ptySlave < 0 || ::tcgetattr(m_ptySlave, &t) != 0)
      return {};
    return describeLine(t);
  }

  void stopReading() override {
    m_reader.stop();
    m_freeLine.stop();
  }

 private:
  // How often the board looks for a flag left on its line: a restarted
  // sender (a service restarts serve within 2 s) finds the line free.
  static constexpr int FreeLineMs = 1000;

  int m_fd;
  bool m_ownsFd;
  int m_ptySlave;
  DescriptorReader m_reader;
  QTimer m_freeLine;
};

}  // namespace

std::unique_ptr<BoardLine> OpenPseudoTerminalLine(QString* error) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    *error = QString::fromLocal8Bit(::strerror(errno));
    return nullptr;
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  termios t{};
  ::tcgetattr(slave, &t);
  serial::posix::ApplyLineSettings(t, serial::DefaultLine);
  ::tcsetattr(slave, TCSANOW, &t);
  return std::make_unique<PosixBoardLine>(master, true, slave);
}

// Reads the open port through the port object whenever the event loop sees
// bytes waiting; the port stays its owner's.
class PortBoardLine final : public BoardLine {
 public:
  explicit PortBoardLine(serial::Port& port)
      : m_port(port), m_notifier(int(port.handle()), QSocketNotifier::Read) {
    QObject::connect(&m_notifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });
  }

  QString senderDevice() const override { return {}; }
  QString senderSettings() const override { return {}; }
  void stopReading() override { m_notifier.setEnabled(false); }

 private:
  void readAvailable() {
    while (m_notifier.isEnabled()) {
      const auto received = m_port.receive(4096, 0);
      if (!received) {
        // The other end hung up or the adapter went away.
        m_notifier.setEnabled(false);
        emit lineGone();
        return;
      }
      if (received->isEmpty())
        return;
      emit bytesArrived(*received);
    }
  }

  serial::Port& m_port;
  QSocketNotifier m_notifier;
};

std::unique_ptr<BoardLine> OpenPortLine(serial::Port& port) { return std::make_unique<PortBoardLine>(port); }

}  // namespace board

namespace serve {
namespace {

class PosixInputReader final : public InputReader {
 public:
  PosixInputReader()
      : m_reader(
            STDIN_FILENO, [this](const QByteArray& bytes) { emit bytesArrived(bytes); },
            [this] { emit ended(); }) {}

  void setPaused(bool paused) override { m_reader.setEnabled(!paused); }

 private:
  DescriptorReader m_reader;
};

}  // namespace

std::unique_ptr<InputReader> ReadStandardInput() { return std::make_unique<PosixInputReader>(); }

bool WriteStandardOutput(const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
    if (n > 0) {
      done += n;
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    // Another program may have made the descriptor, which it shares with
    // us, non-blocking: wait for room as a blocking write would.
    if (n < 0 && errno == EAGAIN) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    return false;
  }
  return true;
}

void SurviveLostReaders() { ::signal(SIGPIPE, SIG_IGN); }

QString DefaultSocketPath(const QString& portName) {
  // systemd's RuntimeDirectory= sets it (a list, when it names several):
  // the service's own folder, as $STATE_DIRECTORY is for the state file.
  const QString service = qEnvironmentVariable("RUNTIME_DIRECTORY").section(u':', 0, 0);
  if (QDir::isAbsolutePath(service))
    return service + u'/' + portName + QStringLiteral(".sock");
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
    runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);  // a private folder of Qt's
  return runtime + QStringLiteral("/kalden/") + portName + QStringLiteral(".sock");
}

QString ResolveSocketPath(const QString& path) { return QDir::current().absoluteFilePath(path); }

QString ClientAddress(const QString& path) { return path; }

}  // namespace serve

namespace cli {
namespace {

// Where the environment the process started with lies (env_start and
// env_end, fields 50 and 51 of /proc/self/stat), or {0, 0} when that
// cannot be read.
std::pair<quintptr, quintptr> initialEnvironment() {
  QFile f(QStringLiteral("/proc/self/stat"));
  if (!f.open(QIODevice::ReadOnly))
    return {0, 0};
  // /proc files report no size: a bounded read. The fields after the
  // program's name, which may hold spaces, start with field 3.
  const QByteArray stat = f.read(4096);
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 49)
    return {0, 0};
  bool startOk = false;
  bool endOk = false;
  const quintptr start = fields[47].toULongLong(&startOk);
  const quintptr end = fields[48].toULongLong(&endOk);
  if (!startOk || !endOk || start >= end)
    return {0, 0};
  return {start, end};
}

}  // namespace

void ForgetEnvironmentVariable(const char* name) {
  const size_t length = std::strlen(name);
  QList<char*> entries;  // "NAME=VALUE", as many times as it is there
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, name, length) == 0 && (*e)[length] == '=')
      entries << *e;
  }
  if (entries.isEmpty())
    return;
  // unsetenv only drops the pointers; the bytes stay where they are.
  if (::unsetenv(name) != 0)
    return;
  // Those of the block the process started with are blanked; a copy that
  // setenv made, where /proc does not look, may even be read-only (putenv
  // of a constant), so it is left alone.
  const auto [start, end] = initialEnvironment();
  for (char* entry : entries) {
    const size_t size = std::strlen(entry);
    if (quintptr(entry) >= start && quintptr(entry) + size < end)
      ::explicit_bzero(entry, size);
  }
}

void PrepareConsole() {}

int TerminalColumns() {
  winsize size{};
  if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0)
    return size.ws_col;
  return 0;
}

QString WhyNoWindowCanBeShown() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    return QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
  return {};
}

}  // namespace cli
