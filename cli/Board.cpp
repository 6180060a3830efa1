#include "Board.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "host/TerminationSignals.h"
#include "serial/PortMap.h"
#include "serial/PosixSerial.h"
#include "serial/SerialPort.h"

namespace board {
namespace {

WindowFactory& windowFactory() {
  static WindowFactory factory;
  return factory;
}

QString describeLine(const termios& t) {
  const int baud = serial::posix::BaudRate(cfgetospeed(&t));
  const int bits = (t.c_cflag & CSIZE) == CS5 ? 5 : (t.c_cflag & CSIZE) == CS6 ? 6 : (t.c_cflag & CSIZE) == CS7 ? 7 : 8;
  const char parity = !(t.c_cflag & PARENB) ? 'n' : (t.c_cflag & PARODD) ? 'o' : 'e';
  return QStringLiteral("%1,%2,%3,%4").arg(baud).arg(QChar(parity)).arg(bits).arg(t.c_cflag & CSTOPB ? 2 : 1);
}

}  // namespace

void SetWindowFactory(WindowFactory factory) { windowFactory() = std::move(factory); }
const WindowFactory& GetWindowFactory() { return windowFactory(); }

Board::Board(QTextStream& out, QTextStream& err, QObject* parent)
    : QObject(parent), m_out(out), m_err(err) {
  m_quiet.setSingleShot(true);
  m_quiet.setInterval(QuietMs);
  connect(&m_quiet, &QTimer::timeout, this, [this] { report(m_finder.flush()); });
}

Board::~Board() {
  m_reader.reset();
  m_signals.reset();
  if (m_ownsPort)
    serial::ClosePort();
  else if (m_fd >= 0)
    ::close(m_fd);
  if (m_ptySlave >= 0)
    ::close(m_ptySlave);
}

int Board::start(const Options& options) {
  m_options = options;
  if (options.pty) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      m_err << "kalden board: cannot make a pseudo-terminal: " << ::strerror(errno) << Qt::endl;
      return 1;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    // The slave starts as a board's line is: raw, 2400,n,8,1.
    termios t{};
    ::tcgetattr(slave, &t);
    serial::posix::ApplyLineSettings(t, serial::DefaultLine);
    ::tcsetattr(slave, TCSANOW, &t);
    m_fd = master;
    m_ptySlave = slave;
    m_lastLineWarning = describeLine(t);
    m_out << QString::fromLocal8Bit(::ttyname(slave)) << Qt::endl;
  } else {
    if (!serial::OpenPort(options.port, QStringLiteral("2400,n,8,1")))
      return 1;
    m_fd = serial::PortHandle();
    m_ownsPort = true;
    m_err << "kalden board: listening on " << options.port << " (" << serial::DevicePath(options.port)
          << ") at 2400,n,8,1" << Qt::endl;
  }

  m_signals = std::make_unique<host::TerminationSignals>();
  connect(m_signals.get(), &host::TerminationSignals::received, this, [this] { stop(0); });

  m_reader = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
  connect(m_reader.get(), &QSocketNotifier::activated, this, &Board::readLine);
  return 0;
}

void Board::readLine() {
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
    if (n > 0) {
      if (m_ptySlave >= 0)
        checkLineSettings();
      report(m_finder.feed(QByteArrayView(buffer, n)));
      m_quiet.start();
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno == EAGAIN)
      return;
    // End of file or EIO: the other end hung up or the adapter went away.
    m_err << "kalden board: the line went away" << Qt::endl;
    stop(0);
    return;
  }
}

void Board::checkLineSettings() {
  termios t{};
  if (::tcgetattr(m_ptySlave, &t) != 0)
    return;
  const QString line = describeLine(t);
  if (line != m_lastLineWarning) {
    m_lastLineWarning = line;
    if (line != QLatin1String("2400,n,8,1"))
      m_err << "kalden board: warning: the sender set the line to " << line
            << "; a board listens at 2400,n,8,1" << Qt::endl;
  }
}

void Board::report(const QList<FoundFrame>& frames) {
  for (const FoundFrame& frame : frames) {
    if (m_options.address && frame.kind == FoundFrame::Kind::Frame && frame.address() != *m_options.address)
      continue;  // another board's frame on a shared line
    m_out << DescribeFrame(frame) << Qt::endl;
    if (frame.valid())
      emit frameReceived(frame);
  }
}

void Board::stop(int exitCode) {
  if (m_stopped)
    return;
  m_stopped = true;
  m_quiet.stop();
  if (m_reader)
    m_reader->setEnabled(false);
  report(m_finder.flush());
  emit finished(exitCode);
}

}  // namespace board
