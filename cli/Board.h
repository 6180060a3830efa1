// The virtual board: listens on a port (or on a pseudo-terminal it makes
// itself), finds the frames in what arrives and prints one line for each.
// It ends on SIGINT, SIGTERM or SIGHUP, or when the line goes away.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTextStream>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "cli/ExitCode.h"
#include "cli/FrameFinder.h"

namespace host {
class TerminationSignals;
}
namespace serial {
class Port;
}

namespace board {

class BoardLine;

class Board : public QObject {
  Q_OBJECT
 public:
  struct Options {
    QString port;    // COMn, or empty with device or pty
    QString device;  // a device path in place of a port name
    bool pty = false;
    std::optional<int> address;  // 0xD0..0xD9: answer only to this one
  };

  Board(QTextStream& out, QTextStream& err, QObject* parent = nullptr);
  ~Board() override;

  // Opens the line. Returns ExitOk, or the exit status when it could not
  // (and has said why on err).
  cli::ExitCode start(const Options& options);

  // Flushes what is pending and ends with this status.
  void stop(cli::ExitCode exitCode = cli::ExitOk);

  // A pending partial frame is reported after this much silence.
  static constexpr int QuietMs = 500;

 signals:
  // A valid frame addressed to this board.
  void frameReceived(const board::FoundFrame& frame);
  void finished(int exitCode);

 private:
  void report(const QList<FoundFrame>& frames);
  void checkLineSettings();

  QTextStream& m_out;
  QTextStream& m_err;
  Options m_options;
  FrameFinder m_finder;
  std::unique_ptr<serial::Port> m_port;  // when listening on a port
  bool m_stopped = false;
  QString m_lastLineWarning;
  std::unique_ptr<BoardLine> m_line;
  std::unique_ptr<host::TerminationSignals> m_signals;
  QTimer m_quiet;
  QElapsedTimer m_sinceLastBytes;
};

// Set by a program that can show the board window: called once the board
// is listening, it makes the window and connects it to the board.
using WindowFactory = std::function<void(Board& board)>;
void SetWindowFactory(WindowFactory factory);
const WindowFactory& GetWindowFactory();

}  // namespace board
