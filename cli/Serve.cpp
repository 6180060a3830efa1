#include "Serve.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "cli/LineWriter.h"
#include "host/TerminationSignals.h"
#include "serial/SerialPort.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace serve {

Server::Server(QTextStream& out, QTextStream& err, QObject* parent)
    : QObject(parent), m_out(out), m_err(err) {
  connect(&m_refresh, &QTimer::timeout, this, [this] { m_writer->resendAll(); });
}

Server::~Server() {
  // Ending with the object is no request to end: nobody is told.
  blockSignals(true);
  stop(0);
}

QString Server::DefaultSocketPath(const QString& portName) {
#ifdef Q_OS_WIN
  return QStringLiteral("kalden-") + portName;
#else
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
    runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);  // a private folder of Qt's
  return runtime + QStringLiteral("/kalden/") + portName + QStringLiteral(".sock");
#endif
}

bool Server::listen(const QString& path) {
  m_server = std::make_unique<QLocalServer>();
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
#ifdef Q_OS_UNIX
  const QFileInfo info(path);
  if (!QDir().mkpath(info.path())) {
    m_err << "kalden serve: cannot make the folder " << info.path() << Qt::endl;
    return false;
  }
  if (m_options.socketPath.isEmpty())  // our own folder: ours alone
    ::chmod(QFile::encodeName(info.path()).constData(), 0700);
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
    // Only a socket is ever removed, and only one that nobody answers at:
    // what a server that died left behind.
    if (!S_ISSOCK(st.st_mode)) {
      m_err << "kalden serve: " << path << " exists and is not a socket; give another --socket" << Qt::endl;
      return false;
    }
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(200)) {
      m_err << "kalden serve: another server answers at " << path << Qt::endl;
      return false;
    }
    QLocalServer::removeServer(path);
  }
#endif
  if (!m_server->listen(path)) {
    m_err << "kalden serve: cannot listen at " << path << ": " << m_server->errorString() << Qt::endl;
    return false;
  }
#ifdef Q_OS_UNIX
  ::chmod(QFile::encodeName(m_server->fullServerName()).constData(), 0600);
#endif
  connect(m_server.get(), &QLocalServer::newConnection, this, &Server::accept);
  return true;
}

int Server::start(const Options& options, std::unique_ptr<serial::Port> port) {
  m_options = options;
  m_boards = BoardTable(options.digits);
  m_signals = std::make_unique<host::TerminationSignals>();
  connect(m_signals.get(), &host::TerminationSignals::received, this, [this] { stop(0); });

  const QString path = options.socketPath.isEmpty() ? DefaultSocketPath(options.portName) : options.socketPath;
  if (!listen(path))
    return 1;

  m_writer = std::make_unique<LineWriter>(std::move(port), options.portName, options.settings);
  connect(m_writer.get(), &LineWriter::portGone, this, [this](const QString& cause) {
    m_err << "kalden serve: " << m_options.portName << ": " << cause
          << "; the boards' state is kept, opening it again every second" << Qt::endl;
  });
  connect(m_writer.get(), &LineWriter::portBack, this, [this] {
    m_err << "kalden serve: " << m_options.portName << " is back; every board's state goes out again" << Qt::endl;
  });
  m_writer->start();
  if (options.refreshMs > 0) {
    m_refresh.setInterval(options.refreshMs);
    m_refresh.start();
  }
#ifdef Q_OS_UNIX
  if (options.readStdin) {
    m_stdinNotifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_stdinNotifier.get(), &QSocketNotifier::activated, this, &Server::readStdin);
  }
#endif
  m_err << "kalden serve: " << options.portName << " held; updates on standard input and at "
        << m_server->fullServerName() << Qt::endl;
  return 0;
}

QString Server::handleLine(const QString& line) {
  const ParsedLine parsed = ParseUpdateLine(line);
  if (parsed.empty)
    return {};
  if (!parsed.update)
    return QStringLiteral("error ") + parsed.error;
  const BoardTable::Result result = m_boards.apply(*parsed.update);
  if (!result.ok())
    return QStringLiteral("error ") + result.error;
  // Kept while the line is away, and sent when it is back.
  m_writer->post(parsed.update->digit, result.frameText);
  if (!m_writer->portUp())
    return QStringLiteral("error port gone");
  return QStringLiteral("ok D%1 [%2]").arg(parsed.update->digit).arg(result.frameText);
}

QByteArray Server::takeLines(Client& client, const QByteArray& data) {
  QByteArray answers;
  qsizetype from = 0;
  while (from < data.size()) {
    const qsizetype end = data.indexOf('\n', from);
    const qsizetype stop = end < 0 ? data.size() : end;
    if (!client.discarding)
      client.pending.append(data.constData() + from, stop - from);
    if (!client.discarding && client.pending.size() > MaxLine) {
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
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    m_clients.insert(socket, Client());
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      auto it = m_clients.find(socket);
      if (it == m_clients.end())
        return;
      const QByteArray answers = takeLines(*it, socket->readAll());
      if (!answers.isEmpty())
        socket->write(answers);
      // A client that sends but never reads would make us keep its answers
      // for ever.
      if (socket->bytesToWrite() > MaxBacklog)
        socket->abort();
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
      // A line cut off by the disconnect is dropped, not applied.
      m_clients.remove(socket);
      socket->deleteLater();
    });
  }
}

void Server::readStdin() {
#ifdef Q_OS_UNIX
  char buffer[4096];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n <= 0) {
    // End of input: the socket still serves.
    m_stdinNotifier->setEnabled(false);
    return;
  }
  const QByteArray answers = takeLines(m_stdin, QByteArray(buffer, int(n)));
  if (!answers.isEmpty()) {
    m_out << QString::fromUtf8(answers);
    m_out.flush();
  }
#endif
}

void Server::stop(int code) {
  if (m_stopped)
    return;
  m_stopped = true;
  m_refresh.stop();
  m_stdinNotifier.reset();
  for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
    it.key()->disconnect(this);
    it.key()->abort();
    it.key()->deleteLater();
  }
  m_clients.clear();
  if (m_server)
    m_server->close();  // removes the socket file
  if (m_writer)
    m_writer->stop();  // waits for a frame under way, then releases the port
  emit finished(code);
}

}  // namespace serve
