// The command-line program's POSIX side: the virtual board's line on a
// pseudo-terminal or on the open port, read through a socket notifier, and
// the X11 or Wayland display a window needs.
#include "cli/Platform.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "serial/PosixSerial.h"
#include "serial/SerialPort.h"

namespace board {
namespace {

QString describeLine(const termios& t) {
  const int baud = serial::posix::BaudRate(cfgetospeed(&t));
  const int bits = (t.c_cflag & CSIZE) == CS5 ? 5 : (t.c_cflag & CSIZE) == CS6 ? 6 : (t.c_cflag & CSIZE) == CS7 ? 7 : 8;
  const char parity = !(t.c_cflag & PARENB) ? 'n' : (t.c_cflag & PARODD) ? 'o' : 'e';
  return QStringLiteral("%1,%2,%3,%4").arg(baud).arg(QChar(parity)).arg(bits).arg(t.c_cflag & CSTOPB ? 2 : 1);
}

class PosixBoardLine final : public BoardLine {
 public:
  // fd is what is read; ptySlave, when not -1, the pseudo-terminal's far
  // end, held open and closed with the line (fd too, when owned).
  PosixBoardLine(int fd, bool ownsFd, int ptySlave)
      : m_fd(fd), m_ownsFd(ownsFd), m_ptySlave(ptySlave), m_reader(fd, QSocketNotifier::Read) {
    connect(&m_reader, &QSocketNotifier::activated, this, &PosixBoardLine::readAvailable);
  }

  ~PosixBoardLine() override {
    m_reader.setEnabled(false);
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

  void stopReading() override { m_reader.setEnabled(false); }

 private:
  void readAvailable() {
    char buffer[512];
    while (m_reader.isEnabled()) {
      const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
      if (n > 0) {
        emit bytesArrived(QByteArray(buffer, n));
        continue;
      }
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0 && errno == EAGAIN)
        return;
      // End of file or EIO: the other end hung up or the adapter went away.
      m_reader.setEnabled(false);
      emit lineGone();
      return;
    }
  }

  int m_fd;
  bool m_ownsFd;
  int m_ptySlave;
  QSocketNotifier m_reader;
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

std::unique_ptr<BoardLine> OpenPortLine() {
  return std::make_unique<PosixBoardLine>(int(serial::PortHandle()), false, -1);
}

}  // namespace board

namespace cli {

QString WhyNoWindowCanBeShown() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    return QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
  return {};
}

}  // namespace cli
