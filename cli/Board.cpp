/*
 * Reads a line, either a pseudo-terminal or a serial port, and prints what it finds there. Once
 * start() has opened the line, arriving bytes go through the frame finder to report(), which
 * prints each find and signals the valid ones. A quiet timer flushes a partial frame when the
 * bytes stop. A termination signal or the loss of the line leads to stop(), which flushes once
 * more and emits finished.
 */
#include "Board.h"

#include "cli/BoardLine.h"
#include "cli/Cli.h"
#include "cli/IgnoredFileReport.h"
#include "cli/PortReport.h"
#include "host/TerminationSignals.h"
#include "protocol/BoardFrame.h"
#include "serial/PortMap.h"
#include "serial/SerialPort.h"

namespace board {
namespace {

// A function-local static is built on first use, so a factory can be set even while other files'
// globals are still being initialised.
WindowFactory& windowFactory() {
  static WindowFactory factory;
  return factory;
}

}  // namespace

void SetWindowFactory(WindowFactory factory) { windowFactory() = std::move(factory); }
const WindowFactory& GetWindowFactory() { return windowFactory(); }

Board::Board(QTextStream& out, QTextStream& err, QObject* parent) : QObject(parent), m_out(out), m_err(err) {
  // A coarse timer may fire up to 5 % early, and a board must not call a
  // frame cut short before the silence has lasted: precise, and checked.
  m_quiet.setSingleShot(true);
  m_quiet.setTimerType(Qt::PreciseTimer);
  connect(&m_quiet, &QTimer::timeout, this, [this] {
    const qint64 quiet = m_sinceLastBytes.elapsed();
    // If the timer fires at 497 ms, it is started again for the remaining 3 ms.
    if (quiet < QuietMs) {
      m_quiet.start(int(QuietMs - quiet));
      return;
    }
    report(m_finder.flush());
  });
}

Board::~Board() {
  // The line reads the port: it goes first.
  m_line.reset();
  m_signals.reset();
  m_port.reset();
}

cli::ExitCode Board::start(const Options& options) {
  m_options = options;
  if (options.pty) {
    QString error;
    m_line = OpenPseudoTerminalLine(&error);
    if (!m_line) {
      m_err << "kalden board: cannot make a pseudo-terminal: " << error << Qt::endl;
      return cli::ExitPortFailed;
    }
    // The settings the line starts with are the baseline, so only a later change can bring a
    // warning.
    m_lastLineWarning = m_line->senderSettings();
    m_out << m_line->senderDevice() << Qt::endl;
  } else {
    const QString settings = protocol::LineSettings();
    const bool byDevice = !options.device.isEmpty();
    m_port = std::make_unique<serial::Port>();
    const serial::Opened opened = byDevice ? m_port->openDevice(options.device, settings)
                                           : m_port->open(options.port, settings);
    // Told before the result is checked, so it appears whether or not the port opened.
    cli::IgnoredFileReport(m_err).tell(m_port->passedOver());
    if (!opened) {
      cli::PrintPortFailure(opened.failure(), m_port->backend(), cli::Boxes::OpenPort, m_err);
      return cli::ExitPortFailed;
    }
    m_line = OpenPortLine(*m_port);
    if (byDevice)
      m_err << "kalden board: listening on " << m_port->device() << " at " << settings << Qt::endl;
    else
      m_err << "kalden board: listening on " << options.port << " (" << m_port->device() << ") at " << settings
            << Qt::endl;
  }

  m_signals = std::make_unique<host::TerminationSignals>();
  connect(m_signals.get(), &host::TerminationSignals::received, this, [this] { stop(cli::ExitOk); });

  connect(m_line.get(), &BoardLine::bytesArrived, this, [this](const QByteArray& bytes) {
    checkLineSettings();
    report(m_finder.feed(bytes));
    // Each arrival restarts both clock and timer, so the 500 ms count from the latest bytes and
    // not from the start of a frame.
    m_sinceLastBytes.start();
    m_quiet.start(QuietMs);
  });
  connect(m_line.get(), &BoardLine::lineGone, this, [this] {
    m_err << "kalden board: the line went away" << Qt::endl;
    stop(cli::ExitOk);
  });
  return cli::ExitOk;
}

void Board::checkLineSettings() {
  // Only a line that shows the sender's settings can be checked.
  const QString line = m_line->senderSettings();
  // The last settings seen are kept even when they are right. A sender that goes to 9600, back to
  // 2400 and to 9600 again is warned about twice, but not once per piece of data.
  if (!line.isEmpty() && line != m_lastLineWarning) {
    m_lastLineWarning = line;
    if (line != protocol::LineSettings())
      m_err << "kalden board: warning: the sender set the line to " << line << "; a board listens at "
            << protocol::LineSettings() << Qt::endl;
  }
}

void Board::report(const QList<FoundFrame>& frames) {
  for (const FoundFrame& frame : frames) {
    // Only whole frames are filtered by address; other finds are printed whatever the address
    // option says.
    if (m_options.address && frame.kind == FoundFrame::Kind::Frame && frame.address() != *m_options.address)
      continue;  // another board's frame on a shared line
    m_out << DescribeFrame(frame) << Qt::endl;
    if (frame.valid())
      emit frameReceived(frame);
  }
}

void Board::stop(cli::ExitCode exitCode) {
  if (m_stopped)
    return;
  // Set before the flush below, whose signal may lead back here. The first caller's exit code
  // stands, and finished is emitted once.
  m_stopped = true;
  m_quiet.stop();
  if (m_line)
    m_line->stopReading();
  report(m_finder.flush());
  emit finished(exitCode);
}

}  // namespace board
