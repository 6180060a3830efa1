#include "Serve.h"

#include <QCoreApplication>

#include "cli/Cli.h"
#include "cli/LineWriter.h"
#include "cli/OutputWriter.h"
#include "cli/PortReport.h"
#include "cli/ServeClients.h"
#include "cli/ServePlatform.h"
#include "host/SafeFile.h"
#include "host/TerminationSignals.h"
#include "serial/EscapedText.h"
#include "serial/SerialPort.h"

namespace serve {

Server::Server(QTextStream& err, QObject* parent) : QObject(parent), m_err(err) {
  connect(&m_refresh, &QTimer::timeout, this, [this] { m_writer->resendAll(); });
  // Frames that went out in one pass of the event loop are kept in one
  // write.
  m_saveState.setSingleShot(true);
  m_saveState.setInterval(0);
  connect(&m_saveState, &QTimer::timeout, this, &Server::saveState);
}

void Server::saveState() {
  // A place that cannot take the file (a FIFO, a folder) is told once, as
  // at the start; serve goes on without it.
  if (const host::Result<void, QString> saved = WriteStateFile(m_statePath, m_sent); !saved)
    tellPassedOver({{m_statePath, saved.failure()}});
}

void Server::tellPassedOver(const host::IgnoredFiles& files) { m_passedOver.tell(files); }

Server::~Server() {
  // Ending with the object is no request to end: nobody is told.
  blockSignals(true);
  stop();
  release();
}

bool Server::listen(const QString& path) {
  // The listener stops taking bytes from a client when this much is unread, so a
  // client that floods us waits in its own write instead of filling our
  // memory.
  m_server = MakeClientListener(MaxLine * 16);
  // Our own folder (no --socket) is the user's alone.
  QString problem;
  m_claim = ClaimSocketPath(path, m_options.socketPath.isEmpty(), m_options.socketGroup, &problem);
  if (!m_claim) {
    m_err << "kalden serve: " << problem << Qt::endl;
    return false;
  }
  if (const QString why = m_server->listen(path); !why.isEmpty()) {
    m_err << "kalden serve: cannot listen at " << path << ": " << why << Qt::endl;
    return false;
  }
  if (problem = RestrictSocket(m_server->fullServerName(), m_options.socketGroup); !problem.isEmpty()) {
    m_err << "kalden serve: " << problem << Qt::endl;
    return false;
  }
  connect(m_server.get(), &ClientListener::clientArrived, this, &Server::accept);
  connect(m_server.get(), &ClientListener::turningAway, this, [this](const QString& why) {
    m_err << "kalden serve: " << why << "; new clients are turned away until some leave" << Qt::endl;
  });
  // A service manager restarts a server that fails; one that went on
  // without its socket would serve nobody and never be restarted.
  connect(m_server.get(), &ClientListener::lost, this, [this](const QString& why) {
    m_err << "kalden serve: " << why << "; no client can connect any more, so serve ends" << Qt::endl;
    stop(cli::ExitFailed, true);
  });
  return true;
}

cli::ExitCode Server::start(const Options& options, std::unique_ptr<serial::Port> port) {
  m_options = options;
  m_boards = BoardTable(options.digits);
  SurviveLostReaders();
  m_signals = std::make_unique<host::TerminationSignals>();
  // The first request lets each board's latest state go out (a counting
  // system that stops serve after its last update loses none); a second
  // one ends at once.
  connect(m_signals.get(), &host::TerminationSignals::received, this, [this] {
    if (m_stopped)
      release();
    else
      stop(cli::ExitOk, true);
  });

  if (!listen(SocketPath(options.portName, options.socketPath)))
    return cli::ExitFailed;

  // The open that handed the port over read the port map too.
  tellPassedOver(port->passedOver());
  m_writer = std::make_unique<LineWriter>(std::move(port), options.portName, options.settings);
  connect(m_writer.get(), &LineWriter::filesPassedOver, this, &Server::tellPassedOver);
  connect(m_writer.get(), &LineWriter::sendLogFailed, this,
          [this](const QString& why) { cli::PrintSendLogFailure(why, m_err); });
  connect(m_writer.get(), &LineWriter::portGone, this, [this](const QString& cause) {
    m_err << "kalden serve: " << m_options.portName << ": " << cause
          << "; the boards' state is kept, opening it again every second" << Qt::endl;
  });
  connect(m_writer.get(), &LineWriter::portBack, this, [this] {
    m_err << "kalden serve: " << m_options.portName << " is back; every board's state goes out again" << Qt::endl;
  });
  connect(m_writer.get(), &LineWriter::portGone, this, &Server::portGone);
  connect(m_writer.get(), &LineWriter::portBack, this, &Server::portBack);
  connect(m_writer.get(), &LineWriter::frameSent, this, &Server::frameSent);
  connect(m_writer.get(), &LineWriter::frameSent, this, [this](int digit, const QString& frameText) {
    m_sent[digit] = frameText;
    m_saveState.start();
  });
  loadState();
  m_writer->start();
  if (options.refreshMs > 0) {
    m_refresh.setInterval(options.refreshMs);
    m_refresh.start();
  }
  // At the end of the input the socket still serves.
  if (options.readStdin && (m_input = ReadStandardInput())) {
    connect(m_input.get(), &InputReader::bytesArrived, this, &Server::readStdin);
    m_output = std::make_unique<OutputWriter>();
    connect(m_output.get(), &OutputWriter::drained, this, [this] { m_input->setPaused(false); });
    // Its reader has gone: the updates there are still taken, but answered
    // no more.
    connect(m_output.get(), &OutputWriter::gone, this, [this] {
      m_input->setPaused(false);
      m_err << "kalden serve: standard output is gone; updates on standard input are taken without answers"
            << Qt::endl;
    });
  }
  m_err << "kalden serve: " << options.portName << " held; updates on standard input and at "
        << m_server->fullServerName() << Qt::endl;
  return cli::ExitOk;
}

void Server::loadState() {
  m_statePath = StateFilePath(m_options.portName);
  // Each board's fields carry on from what it showed before the restart;
  // with a refresh asked for, it shows them again at once.
  const host::Result<BoardFrames, QString> read = ReadStateFile(m_statePath);
  if (!read)
    tellPassedOver({{m_statePath, read.failure()}});
  const BoardFrames saved = read.valueOr(BoardFrames{});
  for (int d = protocol::FirstAddress; d <= protocol::LastAddress; ++d) {
    if (saved[d].isEmpty() || !m_boards.serves(d))
      continue;
    const BoardTable::Result result = m_boards.apply(*ParseUpdateLine(QStringLiteral("frame ") + saved[d]).update);
    m_sent[d] = result.frameText;
    if (m_options.refreshMs > 0)
      m_writer->post(d, result.frameText);
  }
}

QString Server::handleLine(const QString& line) {
  // An error quotes what came, which may hold control bytes: escaped as the
  // send log escapes them, so that an answer is one line that moves no
  // terminal's cursor.
  auto error = [](const QString& reason) { return QStringLiteral("error ") + serial::EscapeText(reason); };
  const ParsedLine parsed = ParseUpdateLine(line);
  if (parsed.empty)
    return {};
  if (!parsed.update)
    return error(parsed.error);
  const BoardTable::Result result = update(*parsed.update);
  if (!result.ok())
    return error(result.error);
  if (!portUp())
    return QStringLiteral("error port gone");
  return QStringLiteral("ok D%1 [%2]").arg(parsed.update->digit).arg(result.frameText);
}

BoardTable::Result Server::update(const Update& update) {
  const BoardTable::Result result = m_boards.apply(update);
  // Kept while the line is away, and sent when it is back.
  if (result.ok())
    m_writer->post(update.digit, result.frameText);
  return result;
}

bool Server::portUp() const { return m_writer && m_writer->portUp(); }

QByteArray Server::takeLines(Client& client, const QByteArray& data) {
  QByteArray answers;
  qsizetype from = 0;
  while (from < data.size()) {
    const qsizetype end = data.indexOf('\n', from);
    const qsizetype stop = end < 0 ? data.size() : end;
    if (!client.discarding)
      client.pending.append(data.constData() + from, stop - from);
    // The line end is no part of the line: a CR that may be the first half
    // of a CR LF does not count until more than the LF follows it.
    const qsizetype length = client.pending.size() - (client.pending.endsWith('\r') ? 1 : 0);
    if (!client.discarding && length > MaxLine) {
      answers += "error line too long (more than " + QByteArray::number(MaxLine) + " bytes)\n";
      client.pending.clear();
      client.discarding = true;
    }
    if (end < 0)
      break;
    if (!client.discarding) {
      QByteArray line = std::exchange(client.pending, {});
      if (line.endsWith('\r'))
        line.chop(1);
      const QString answer = handleLine(QString::fromUtf8(line));
      if (!answer.isEmpty())
        answers += answer.toUtf8() + '\n';
    }
    client.discarding = false;
    from = end + 1;
  }
  return answers;
}

void Server::accept() {
  while (SocketClient* socket = m_server->nextClient()) {
    m_clients.insert(socket, Client());
    auto serveClient = [this, socket] {
      auto it = m_clients.find(socket);
      if (it == m_clients.end())
        return;
      // A client that does not read its answers is not read either until
      // it has taken them: it holds up nobody but itself.
      if (socket->bytesToWrite() > MaxBacklog)
        return;
      const QByteArray answers = takeLines(*it, socket->readAll());
      if (!answers.isEmpty())
        socket->write(answers);
    };
    connect(socket, &SocketClient::readyRead, this, serveClient);
    connect(socket, &SocketClient::bytesWritten, this, [socket, serveClient] {
      if (socket->bytesAvailable() > 0)
        serveClient();
    });
    connect(socket, &SocketClient::disconnected, this, [this, socket] {
      // A line cut off by the disconnect is dropped, not applied.
      m_clients.remove(socket);
      socket->deleteLater();
    });
  }
}

void Server::readStdin(const QByteArray& bytes) {
  m_output->write(takeLines(m_stdin, bytes));
  // As with a socket client that does not read its answers: its lines wait
  // until it has taken them.
  if (m_output->queued() > MaxBacklog)
    m_input->setPaused(true);
}

void Server::stop(cli::ExitCode code, bool flush) {
  if (m_stopped)
    return;
  m_stopped = true;
  m_exitCode = code;
  m_refresh.stop();
  m_input.reset();
  m_output.reset();  // what is still queued has a moment to go out
  for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
    it.key()->disconnect(this);
    it.key()->abort();
    it.key()->deleteLater();
  }
  m_clients.clear();
  if (m_server)
    m_server->close();  // removes the socket file
  m_claim.reset();      // only then may another server take the place
  if (flush && m_writer) {
    connect(m_writer.get(), &LineWriter::drained, this, &Server::release);
    m_writer->finish(FlushBound);
    return;
  }
  release();
}

void Server::release() {
  if (m_released)
    return;
  m_released = true;
  if (m_writer) {
    m_writer->stop();  // waits for a frame under way, then releases the port
    // What the writer told of its last frames is taken in now, so that they
    // are kept (and published) before the program ends.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  }
  if (m_saveState.isActive()) {
    m_saveState.stop();
    saveState();
  }
  emit finished(m_exitCode);
}

}  // namespace serve
