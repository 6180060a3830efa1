// kalden serve: holds one port open and takes board updates, one a line,
// from standard input and from a local socket (a Unix-domain socket, a named
// pipe on Windows). Every update gets one answer line on the connection it
// came from; the frames go out through the line writer, latest state first.
#pragma once

#include <QHash>
#include <QObject>
#include <QTextStream>
#include <QTimer>
#include <chrono>
#include <memory>

#include "cli/BoardState.h"
#include "cli/ExitCode.h"
#include "cli/IgnoredFileReport.h"
#include "cli/MqttOptions.h"
#include "cli/StateFile.h"
#include "protocol/BoardFrame.h"

namespace serial {
class Port;
}
namespace host {
class TerminationSignals;
}

namespace serve {

class ClientListener;
class InputReader;
class LineWriter;
class OutputWriter;
class SocketClaim;
class SocketClient;

class Server : public QObject {
  Q_OBJECT
 public:
  struct Options {
    QString portName;
    QString settings = protocol::LineSettings();
    QString socketPath;   // empty: the default for the port
    QString socketGroup;  // empty: the socket is the user's alone
    int refreshMs = 0;    // 0: no refresh
    QList<int> digits;    // the boards on the line; empty: D0..D9
    bool readStdin = true;
    std::optional<mqtt::Settings> mqtt;  // also take updates from a broker
  };

  // The answers to standard input go to standard output, on a thread of
  // their own; the server's own messages to err.
  explicit Server(QTextStream& err, QObject* parent = nullptr);
  ~Server() override;

  // Takes the opened port and starts listening; returns ExitOk, or the exit
  // status when the socket cannot be set up.
  cli::ExitCode start(const Options& options, std::unique_ptr<serial::Port> port);

  // The answer line (without line end) for one update line.
  QString handleLine(const QString& line);
  // Applies one update read by any channel and hands the frame to the
  // writer; the refusal's reason, or the board's new frame text.
  BoardTable::Result update(const Update& update);
  bool portUp() const;
  bool serves(int digit) const { return m_boards.serves(digit); }

  // A line longer than this is answered with an error and dropped.
  static constexpr int MaxLine = 4096;
  // A client that leaves this much of its answers unread is not read from
  // until it has taken them.
  static constexpr qint64 MaxBacklog = 1 << 20;
  // The longest the pending states may take on the way out: ten boards'
  // frames (0.34 s) and some, well inside the second in which a signal
  // ends the program.
  static constexpr std::chrono::milliseconds FlushBound{600};

 signals:
  void finished(int exitCode);
  // What the writer reports, on this object's thread.
  void frameSent(int digit, const QString& frameText, qint64 at);
  void portGone();
  void portBack();

 private:
  struct Client {
    QByteArray pending;
    bool discarding = false;  // inside a line that was too long
  };
  // Splits what arrived into lines and answers each; the answers go out in
  // one write.
  QByteArray takeLines(Client& client, const QByteArray& data);
  bool listen(const QString& path);
  void accept();
  void readStdin(const QByteArray& bytes);
  void loadState();
  void saveState();
  // One line on err for each file serve goes on without, once per path.
  void tellPassedOver(const host::IgnoredFiles& files);
  // Takes no more updates; with flush, each board's pending state goes out
  // first (bounded by FlushBound) and release() follows.
  void stop(cli::ExitCode code = cli::ExitOk, bool flush = false);
  // Releases the port at once and reports the end.
  void release();

  QTextStream& m_err;
  Options m_options;
  BoardTable m_boards;
  std::unique_ptr<LineWriter> m_writer;
  std::unique_ptr<SocketClaim> m_claim;
  std::unique_ptr<ClientListener> m_server;
  QHash<SocketClient*, Client> m_clients;
  Client m_stdin;
  std::unique_ptr<InputReader> m_input;
  std::unique_ptr<OutputWriter> m_output;
  std::unique_ptr<host::TerminationSignals> m_signals;
  QTimer m_refresh;
  bool m_stopped = false;
  bool m_released = false;
  // What went out to each board, kept in the state file.
  QString m_statePath;
  BoardFrames m_sent;
  QTimer m_saveState;
  cli::IgnoredFileReport m_passedOver{m_err};
  cli::ExitCode m_exitCode = cli::ExitOk;
};

}  // namespace serve
