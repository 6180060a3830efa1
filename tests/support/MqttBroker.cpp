/*
 * Runs a mosquitto broker on loopback as a child process, and talks to it through the command-line
 * clients mosquitto_pub and mosquitto_sub. Starting it writes a fresh configuration, launches the
 * process and polls the port until a connection succeeds. A subscriber needs a broker that is
 * already up, because its constructor publishes through that broker to learn when the subscription
 * stands. From then on its waits and queries all read one growing list of received lines, which is
 * filled only while one of them is called.
 */
#include "MqttBroker.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing {
namespace {

const QString ProbeTopic = QStringLiteral("kalden-test/probe");

// The check is itself a connection, closed without a byte sent, so it may leave an entry among
// those connectionTimes() reads.
bool takesConnections(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(quint16(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

bool MqttBroker::Available() {
  return !QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {"/usr/sbin", "/usr/bin"}).isEmpty() &&
         !QStandardPaths::findExecutable(QStringLiteral("mosquitto_pub")).isEmpty() &&
         !QStandardPaths::findExecutable(QStringLiteral("mosquitto_sub")).isEmpty();
}

// Binding to port 0 makes the kernel pick an unused port, which getsockname() then reads back. The
// result is 0 when either call fails.
int MqttBroker::FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// The port is chosen once here, so a broker killed and started again comes back where its clients
// expect it.
MqttBroker::MqttBroker(const QString& extraConfig) : m_extra(extraConfig), m_port(FreePort()) {}

MqttBroker::~MqttBroker() { kill(); }

bool MqttBroker::start() {
  kill();
  // Run as root, mosquitto would become the user "mosquitto", who cannot
  // write in our folder; whoever runs the test runs the broker.
  const passwd* me = ::getpwuid(::geteuid());
  QFile conf(m_dir.filePath(QStringLiteral("mosquitto.conf")));
  if (!m_dir.isValid() || !conf.open(QIODevice::WriteOnly))
    return false;
  QByteArray text;
  if (me)
    text += "user " + QByteArray(me->pw_name) + "\n";
  // Extra configuration with a listener of its own replaces both default lines, so it must also
  // say who may connect.
  if (!m_extra.contains(QLatin1String("listener ")))
    text += "listener " + QByteArray::number(m_port) + " 127.0.0.1\nallow_anonymous true\n";
  // Without persistence, retained messages are gone after kill() and start().
  text += "persistence false\nlog_dest file " + QFile::encodeName(m_dir.filePath("broker.log")) +
          "\nlog_type all\n";
  text += QString(m_extra).replace(QStringLiteral("PORT"), QString::number(m_port)).toUtf8() + "\n";
  conf.write(text);
  conf.close();
  m_process = std::make_unique<QProcess>();
  m_process->setStandardOutputFile(m_dir.filePath(QStringLiteral("broker.out")), QIODevice::Append);
  m_process->setStandardErrorFile(m_dir.filePath(QStringLiteral("broker.out")), QIODevice::Append);
  m_process->start(QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {"/usr/sbin", "/usr/bin"}),
                   {QStringLiteral("-c"), conf.fileName()});
  if (!m_process->waitForStarted(5000))
    return false;
  const QDeadlineTimer deadline(10000);
  while (!deadline.hasExpired()) {
    if (m_process->state() == QProcess::NotRunning)
      return false;
    if (takesConnections(m_port))
      return true;
    QThread::msleep(20);
  }
  return false;
}

void MqttBroker::kill() {
  if (m_process && m_process->state() != QProcess::NotRunning) {
    // SIGKILL also ends a broker stopped by pause(), and leaves it no chance to take leave of its
    // clients.
    m_process->kill();
    m_process->waitForFinished(5000);
  }
  m_process.reset();
}

// A stopped process keeps its sockets open, so clients meet silence rather than a closed
// connection.
void MqttBroker::pause() {
  if (running())
    ::kill(pid_t(m_process->processId()), SIGSTOP);
}

void MqttBroker::resume() {
  if (running())
    ::kill(pid_t(m_process->processId()), SIGCONT);
}

bool MqttBroker::running() const { return m_process && m_process->state() == QProcess::Running; }

QString MqttBroker::log() const {
  QFile f(m_dir.filePath(QStringLiteral("broker.log")));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QList<qint64> MqttBroker::connectionTimes() const {
  QList<qint64> times;
  for (const QString& line : log().split(u'\n')) {
    // A TLS connection is logged once its handshake is through, or as one
    // that failed in the handshake.
    qsizetype colon = line.indexOf(QLatin1String(": New connection from "));
    if (colon < 0 && line.contains(QLatin1String(" failed: ")))
      colon = line.indexOf(QLatin1String(": Client connection from "));
    bool ok = false;
    // The text before the colon must be a whole number: "1700000000: New connection from ..."
    // gives 1700000000, while a line with another kind of time stamp is skipped.
    const qint64 at = colon > 0 ? line.left(colon).toLongLong(&ok) : 0;
    if (ok)
      times << at;
  }
  return times;
}

bool MqttBroker::publish(const QString& topic, const QByteArray& payload, bool retain,
                         const QStringList& extra) const {
  QProcess p;
  // An empty message (-n) removes a retained one.
  QStringList args{"-h", "127.0.0.1", "-p",  QString::number(m_port),        "-q",
                   "1",  "-t",        topic, payload.isEmpty() ? "-n" : "-s"};
  if (retain)
    args << "-r";
  p.start(QStringLiteral("mosquitto_pub"), args + extra);
  if (!p.waitForStarted(5000))
    return false;
  p.write(payload);
  // With -s the message is all of standard input, newlines included, so mosquitto_pub sends
  // nothing until this end of file.
  p.closeWriteChannel();
  return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

MqttSubscriber::MqttSubscriber(const MqttBroker& broker, const QStringList& topics) {
  // Each message is printed as retained flag, topic and payload, such as "0 a/b on"; payloads()
  // depends on this layout.
  QStringList args{"-h", "127.0.0.1", "-p", QString::number(broker.port()), "-q", "1", "-F", "%r %t %p"};
  for (const QString& t : topics + QStringList{ProbeTopic})
    args << "-t" << t;
  m_process.start(QStringLiteral("mosquitto_sub"), args);
  if (!m_process.waitForStarted(5000))
    return;
  // No word from mosquitto_sub says it has subscribed: a probe that comes
  // back through the broker does.
  const QDeadlineTimer deadline(10000);
  while (!deadline.hasExpired() && !m_ready) {
    // The probe is not retained, so one sent before the subscription stands is lost; hence a new
    // one each round.
    broker.publish(ProbeTopic, "probe");
    const QDeadlineTimer wait(500);
    while (!wait.hasExpired() && !m_ready) {
      m_process.waitForReadyRead(50);
      m_ready = lines().contains(QStringLiteral("0 %1 probe").arg(ProbeTopic));
    }
  }
}

MqttSubscriber::~MqttSubscriber() {
  m_process.kill();
  m_process.waitForFinished(5000);
}

// Returns everything received since the start, not just what is new. An unfinished line stays in
// the buffer until its newline arrives.
QStringList MqttSubscriber::lines() {
  m_buffer += m_process.readAllStandardOutput();
  qsizetype end;
  while ((end = m_buffer.indexOf('\n')) >= 0) {
    m_lines << QString::fromUtf8(m_buffer.left(end));
    m_buffer.remove(0, end + 1);
  }
  return m_lines;
}

// The search begins at the oldest line, so one that came before the call matches at once. Even a
// wait of 0 looks once.
QString MqttSubscriber::waitFor(const QString& text, int waitMs) {
  const QDeadlineTimer deadline(waitMs);
  for (;;) {
    for (const QString& line : lines()) {
      if (line.contains(text))
        return line;
    }
    if (deadline.hasExpired())
      return {};
    m_process.waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 50)));
  }
}

bool MqttSubscriber::waitForLine(const QString& line, int waitMs) {
  const QDeadlineTimer deadline(waitMs);
  while (!lines().contains(line)) {
    if (deadline.hasExpired())
      return false;
    m_process.waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 50)));
  }
  return true;
}

QList<QByteArray> MqttSubscriber::payloads(const QString& topic) {
  QList<QByteArray> out;
  const QString head = u' ' + topic + u' ';
  for (const QString& line : lines()) {
    // For topic "a/b" the head is " a/b ", which must follow the one-digit flag; in "0 a/b on" the
    // payload starts at index 6. A payload that merely mentions the topic does not match.
    if (line.indexOf(head) == 1)
      out << line.mid(head.size() + 1).toUtf8();
  }
  return out;
}

}  // namespace testing
