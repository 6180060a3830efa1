// kalden serve as a counting system talks to it: clients on the socket and
// on standard input, the frames the far end of a pseudo-terminal sees (the
// virtual board, where it helps), the refresh, a line that goes away and
// comes back, the end on SIGTERM, socat as a client of its own; where the
// socket is and who may claim it (a relative path, the lock that a second
// server meets, a folder others could write in), how to learn where it is,
// and who may connect (a group's members); and a reader of standard output
// that goes away or stops reading.
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/KaldenHome.h"

using testing::hex;
using testing::KaldenHome;
using testing::PtyPair;
using testing::WholeFrames;

namespace {

bool isBoardFrame(const QByteArray& f) {
  return f.size() == 8 && quint8(f[0]) == 0xFF && quint8(f[1]) >= 0xD0 && quint8(f[1]) <= 0xD9 &&
         quint8(f[7]) == 0xFD;
}

// The address of the Unix-domain socket at path, for a client made by hand.
sockaddr_un unixAddress(const QString& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", QFile::encodeName(path).constData());
  return a;
}

// Whether a process of user nobody (65534) in the groups given alone can
// connect to the socket at path; only root can make one.
bool nobodyConnects(const QString& path, const std::vector<gid_t>& groups) {
  const sockaddr_un a = unixAddress(path);
  const pid_t child = ::fork();
  if (child < 0)
    return false;
  if (child == 0) {
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
      ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::_exit(fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int placesOf(const QByteArray& f) { return quint8(f[3]) * 256 + quint8(f[4]); }

// A client made by hand, connected to path, or -1. Its socket never
// blocks, so that a server that stops taking clients holds up no test.
int connectUnix(const QString& path, const QDeadlineTimer& deadline) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const sockaddr_un address = unixAddress(path);
  while (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EAGAIN || deadline.hasExpired()) {  // EAGAIN: the queue of waiting clients is full
      ::close(fd);
      return -1;
    }
    QTest::qWait(1);
  }
  return fd;
}

// The first line that comes from a client made by hand, without its end;
// empty when the connection ends first or the time is up.
QByteArray firstLine(int fd, const QDeadlineTimer& deadline) {
  QByteArray line;
  while (!line.endsWith('\n') && !deadline.hasExpired()) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0)
      continue;
    char c;
    if (::read(fd, &c, 1) != 1)
      break;
    line += c;
  }
  return line.endsWith('\n') ? line.chopped(1) : QByteArray();
}

// What the far end reads until enough(frames so far) holds or the time is
// up, then whatever follows within settleMs (a frame that would wrongly
// come after the last one waited for). Waiting for the frames themselves,
// not for a fixed time, keeps a slow machine from cutting the read short.
QByteArray readUntil(const PtyPair& pty, const std::function<bool(const QList<QByteArray>&)>& enough,
                     int settleMs = 300, int waitMs = 15000) {
  QByteArray wire;
  const QDeadlineTimer deadline(waitMs);
  while (!enough(WholeFrames(wire)) && !deadline.hasExpired())
    wire += pty.readAll(50);
  return wire + pty.readAll(settleMs);
}

// Lines from a socket until count have come or the time is up.
QStringList answers(QLocalSocket& socket, int count, int waitMs = 10000) {
  QStringList lines;
  const QDeadlineTimer deadline(waitMs);
  while (lines.size() < count && !deadline.hasExpired()) {
    if (!socket.canReadLine() && !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
      continue;
    while (socket.canReadLine())
      lines << QString::fromUtf8(socket.readLine()).chopped(1);
  }
  return lines;
}

}  // namespace

class TestServe : public QObject {
  Q_OBJECT

  std::unique_ptr<KaldenHome> m_home;
  std::unique_ptr<PtyPair> m_pty;
  std::unique_ptr<QProcess> m_serve;
  QString m_serveErr;

  QString socketPath() const { return m_home->socketPath("COM5"); }

  QString stateFile() const { return m_home->statePath() + "/kalden/COM5.state"; }

  // Ends serve as a service manager does and waits for it.
  void stopServe() {
    ::kill(pid_t(m_serve->processId()), SIGTERM);
    QVERIFY(m_serve->waitForFinished(20000));
    testing::ReadErr(*m_serve, m_serveErr);
    QCOMPARE(m_serve->exitCode(), 0);
  }

  // Starts serve and waits until it listens.
  bool startServe(const QStringList& extra = {}, const QString& workingFolder = {}) {
    m_serve = std::make_unique<QProcess>();
    m_serve->setWorkingDirectory(workingFolder);
    m_home->start(*m_serve, QStringList{"serve", "--port", "COM5"} + extra);
    m_serveErr.clear();
    return waitForServeErr("held; updates");
  }

  // Until text has come times over (or serve has ended, or the time is up).
  bool waitForServeErr(const QString& text, int waitMs = 10000, qsizetype times = 1) {
    return testing::WaitForErr(*m_serve, m_serveErr, text, waitMs, times);
  }

  // COM5 mapped to a link in folder, so that the "same" device can come
  // back as a new pseudo-terminal; the link's path.
  QString mapToALink(const QTemporaryDir& folder) {
    const QString link = folder.filePath("line");
    if (!QFile::link(m_pty->slavePath(), link) || !PtyPair::MapPort("COM5", link))
      return {};
    return link;
  }

  // The adapter unplugged and plugged in again: link leads to a new
  // pseudo-terminal, and the one before goes away.
  static std::unique_ptr<PtyPair> plugInAgain(const QString& link, PtyPair& gone) {
    auto back = std::make_unique<PtyPair>();
    const QString next = link + ".next";
    if (!QFile::link(back->slavePath(), next) ||
        ::rename(QFile::encodeName(next).constData(), QFile::encodeName(link).constData()) != 0)
      return nullptr;
    gone.closeMaster();
    return back;
  }

  std::unique_ptr<QLocalSocket> connectClient(const QString& path = {}) {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(path.isEmpty() ? socketPath() : path);
    if (!socket->waitForConnected(5000))
      return nullptr;
    return socket;
  }

 private slots:
  void init() {
    m_home = std::make_unique<KaldenHome>();
    QVERIFY(m_home->ok());
    m_pty = std::make_unique<PtyPair>();
    if (!m_pty->ok())
      QSKIP("openpty is not available here");
    QVERIFY(m_pty->mapPort("COM5"));
  }
  void cleanup() {
    if (m_serve && m_serve->state() != QProcess::NotRunning) {
      m_serve->kill();
      m_serve->waitForFinished();
    }
    m_serve.reset();
    m_pty.reset();
    m_home.reset();
  }

  void oneClientIsAnsweredAndTheLatestStateWins() {
    QVERIFY2(startServe(), qPrintable(m_serveErr));
    QCOMPARE(QFileInfo(socketPath()).permissions() &
                 ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFile::Permissions());
    auto client = connectClient();
    QVERIFY(client);
    client->write("D3 places=120\n");
    QCOMPARE(answers(*client, 1), QStringList{"ok D3 [FF D3 02 00 78 00 FA FD]"});
    QCOMPARE(m_pty->readAll(10000, 8), hex("FF D3 02 00 78 00 FA FD"));

    // A burst far faster than the line: every update is answered, the
    // board's last values carry over, and only the latest need go out.
    QByteArray burst;
    for (int p = 1; p <= 200; ++p)
      burst += "D3 places=" + QByteArray::number(p) + (p == 200 ? " colour=red" : "") + "\n";
    client->write(burst);
    const QStringList replies = answers(*client, 200);
    QCOMPARE(replies.size(), 200);
    QCOMPARE(replies.front(), QString("ok D3 [FF D3 02 00 01 00 FA FD]"));
    QCOMPARE(replies.back(), QString("ok D3 [FF D3 01 00 C8 00 FA FD]"));
    const QByteArray latest = hex("FF D3 01 00 C8 00 FA FD");
    const QList<QByteArray> frames = WholeFrames(
        readUntil(*m_pty, [&](const QList<QByteArray>& f) { return f.contains(latest); }));
    QVERIFY(!frames.isEmpty());
    QVERIFY2(frames.size() < 50, qPrintable(QString::number(frames.size())));
    int last = 0;
    for (const QByteArray& f : frames) {
      QVERIFY(isBoardFrame(f));
      QVERIFY(placesOf(f) > last);  // in order, never an older state after a newer one
      last = placesOf(f);
    }
    QCOMPARE(frames.back(), latest);

    // Every frame that went out is in the log (written just after it).
    QTRY_COMPARE_WITH_TIMEOUT(m_home->logLines().size(), 1 + frames.size(), 10000);
    const QStringList log = m_home->logLines();
    QVERIFY2(log.back().contains(" serve COM5 " + m_pty->slavePath() + " [FF D3 01 00 C8 00 FA FD] 8/8 sent"),
             qPrintable(log.back()));
  }

  void tenClientsAtOnceEachGetTheirBoard() {
    // The virtual board is the far end: it says when bytes are not a frame.
    QProcess board;
    m_home->start(board, {"board", "--pty"});
    QVERIFY(board.waitForReadyRead(10000));
    const QString device = QString::fromUtf8(board.readLine()).trimmed();
    QVERIFY(PtyPair::MapPort("COM5", device));
    QVERIFY2(startServe(), qPrintable(m_serveErr));

    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int d = 0; d < 10; ++d) {
      clients.push_back(connectClient());
      QVERIFY(clients.back());
    }
    constexpr int perClient = 30;
    for (int d = 0; d < 10; ++d) {
      QByteArray burst;
      for (int p = 1; p <= perClient; ++p)
        burst += QString("D%1 places=%2\n").arg(d).arg(d * 100 + p).toUtf8();
      clients[d]->write(burst);
    }
    for (int d = 0; d < 10; ++d) {
      const QStringList replies = answers(*clients[d], perClient);
      QCOMPARE(replies.size(), perClient);
      for (int p = 1; p <= perClient; ++p)
        QVERIFY2(replies[p - 1].startsWith(QString("ok D%1 [").arg(d)), qPrintable(replies[p - 1]));
    }

    // Each board's frames, in the order the board got them.
    QMap<int, QList<int>> seen;
    QString printed;
    const QDeadlineTimer deadline(15000);
    auto done = [&] {
      for (int d = 0; d < 10; ++d) {
        if (seen[d].isEmpty() || seen[d].back() != d * 100 + perClient)
          return false;
      }
      return true;
    };
    static const QRegularExpression line(R"(^D(\d)  colour 02 green  places (\d+)  brightness 250  \[)");
    while (!done() && !deadline.hasExpired()) {
      board.waitForReadyRead(100);
      while (board.canReadLine()) {
        const QString l = QString::fromUtf8(board.readLine());
        printed += l;
        const auto m = line.match(l);
        QVERIFY2(m.hasMatch(), qPrintable(l));  // no invalid or torn frame
        seen[m.captured(1).toInt()] << m.captured(2).toInt();
      }
    }
    QVERIFY2(done(), qPrintable(printed));
    for (int d = 0; d < 10; ++d) {
      for (qsizetype i = 1; i < seen[d].size(); ++i)
        QVERIFY(seen[d][i] > seen[d][i - 1]);
    }
    board.terminate();
    board.waitForFinished(5000);
  }

  void garbageAndACutLineHarmNobodyElse() {
    QVERIFY2(startServe(), qPrintable(m_serveErr));
    auto rude = connectClient();
    QVERIFY(rude);
    rude->write(QByteArray("\x00\xff\xfe zz\n", 7) + "D3 places=99999999999999999999\n" + QByteArray(10000, 'x') +
                "\nD3 places=7\n");
    const QStringList replies = answers(*rude, 4);
    QCOMPARE(replies.size(), 4);
    QVERIFY(replies[0].startsWith("error unknown board"));
    QVERIFY(replies[1].startsWith("error value out of range"));
    QVERIFY(replies[2].startsWith("error line too long"));
    QCOMPARE(replies[3], QString("ok D3 [FF D3 02 00 07 00 FA FD]"));

    // A client that goes away in the middle of a line: the piece is dropped.
    auto leaving = connectClient();
    QVERIFY(leaving);
    leaving->write("D1 places=1");
    leaving->flush();
    leaving->disconnectFromServer();
    leaving.reset();

    auto polite = connectClient();
    QVERIFY(polite);
    polite->write("D2 places=2\n");
    QCOMPARE(answers(*polite, 1), QStringList{"ok D2 [FF D2 02 00 02 00 FA FD]"});
    const QByteArray wire = m_pty->readAll(10000, 16);
    QCOMPARE(wire, hex("FF D3 02 00 07 00 FA FD") + hex("FF D2 02 00 02 00 FA FD"));
    QCOMPARE(m_serve->state(), QProcess::Running);
  }

  void errorAnswersEscapeControlBytes_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("answer");
    QTest::newRow("escape and bell in a value")
        << QByteArray("D1 places=\x1b[2J\x07")
        << QString("error value out of range: places=\\x1B[2J\\x07 (0 to 1200)");
    QTest::newRow("a board name that sets the title")
        << QByteArray("\x1b]0;owned\x07")
        << QString("error unknown board \"\\x1B]0;owned\\x07\" (use D0 to D9, or frame TEXT)");
    QTest::newRow("backspaces in a field name")
        << QByteArray("D1 \b\bplaces=5")
        << QString("error unknown field \"\\x08\\x08places=5\" (use colour=, places=, brightness=)");
    QTest::newRow("a frame text") << QByteArray("frame FF\x1b[31m")
                                  << QString("error frame text does not convert: \"FF\\x1B[31m\"");
    QTest::newRow("delete") << QByteArray("D1 brightness=\x7f")
                            << QString("error value out of range: brightness=\\x7F (1 to 250)");
    // The backslash too, or an escape could be forged.
    QTest::newRow("a backslash") << QByteArray("D1 colour=\\x41")
                                 << QString("error value out of range: colour=\\x5Cx41 (1 to 7 or a colour name)");
  }
  void errorAnswersEscapeControlBytes() {
    QFETCH(QByteArray, line);
    QFETCH(QString, answer);
    QVERIFY2(startServe(), qPrintable(m_serveErr));
    auto client = connectClient();
    QVERIFY(client);
    client->write(line + "\n");
    QCOMPARE(answers(*client, 1), QStringList{answer});
  }

  void theLineEndIsNoPartOfTheLine_data() {
    QTest::addColumn<bool>("onStdin");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("ending");
    QTest::addColumn<bool>("taken");
    for (const bool onStdin : {false, true}) {
      const char* channel = onStdin ? "standard input" : "socket";
      QTest::addRow("%s, 4096 bytes and LF", channel) << onStdin << 4096 << QByteArray("\n") << true;
      QTest::addRow("%s, 4096 bytes and CR LF", channel) << onStdin << 4096 << QByteArray("\r\n") << true;
      QTest::addRow("%s, 4097 bytes and LF", channel) << onStdin << 4097 << QByteArray("\n") << false;
      QTest::addRow("%s, 4097 bytes and CR LF", channel) << onStdin << 4097 << QByteArray("\r\n") << false;
      // A CR that is not the line end counts.
      QTest::addRow("%s, 4096 bytes, CR and LF", channel) << onStdin << 4096 << QByteArray("\r\r\n") << false;
    }
  }
  void theLineEndIsNoPartOfTheLine() {
    QFETCH(bool, onStdin);
    QFETCH(int, length);
    QFETCH(QByteArray, ending);
    QFETCH(bool, taken);
    QVERIFY2(startServe(), qPrintable(m_serveErr));
    // An update padded with spaces, which the server trims.
    QByteArray line = "D1 places=5";
    line += QByteArray(length - line.size(), ' ') + ending;
    QStringList replies;
    std::unique_ptr<QLocalSocket> client;
    if (onStdin) {
      m_serve->write(line);
      const QDeadlineTimer deadline(10000);
      while (!m_serve->canReadLine() && !deadline.hasExpired())
        m_serve->waitForReadyRead(100);
      if (m_serve->canReadLine())
        replies << QString::fromUtf8(m_serve->readLine()).chopped(1);
    } else {
      client = connectClient();
      QVERIFY(client);
      client->write(line);
      replies = answers(*client, 1);
    }
    QCOMPARE(replies.size(), 1);
    if (taken)
      QCOMPARE(replies.front(), QString("ok D1 [FF D1 02 00 05 00 FA FD]"));
    else
      QCOMPARE(replies.front(), QString("error line too long (more than 4096 bytes)"));
  }

  void aClientThatReadsNoAnswersHoldsUpNobody() {
    QVERIFY2(startServe(), qPrintable(m_serveErr));
    // It writes until it can no more and never reads.
    const int greedy = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_un a = unixAddress(socketPath());
    QCOMPARE(::connect(greedy, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    const QByteArray lines = QByteArray("D1 places=1\n").repeated(4096);
    // A paused server holds well under a MiB of its lines (the answers it
    // keeps back, the socket's buffers and Qt's read buffer); one that
    // reads on takes any amount.
    constexpr qint64 kFarPastThePause = qint64(8) << 20;
    qint64 written = 0;
    for (;;) {
      const ssize_t n = ::write(greedy, lines.constData(), size_t(lines.size()));
      if (n > 0) {
        written += n;
        QVERIFY2(written < kFarPastThePause, "the server must stop reading a client that leaves its answers");
        continue;
      }
      QVERIFY(n < 0 && errno == EAGAIN);
      // Full: wait for room, which only a server still reading makes.
      pollfd room{greedy, POLLOUT, 0};
      if (::poll(&room, 1, 2000) == 0)
        break;
    }
    auto other = connectClient();
    QVERIFY(other);
    other->write("D2 places=2\n");
    QCOMPARE(answers(*other, 1, 5000), QStringList{"ok D2 [FF D2 02 00 02 00 FA FD]"});
    ::close(greedy);
    QCOMPARE(m_serve->state(), QProcess::Running);
  }

  void standardInputIsAClientToo() {
    QVERIFY2(startServe(), qPrintable(m_serveErr));
    m_serve->write("D6 places=6\nnonsense\n");
    QStringList lines;
    const QDeadlineTimer deadline(10000);
    while (lines.size() < 2 && !deadline.hasExpired()) {
      m_serve->waitForReadyRead(100);
      while (m_serve->canReadLine())
        lines << QString::fromUtf8(m_serve->readLine()).trimmed();
    }
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString("ok D6 [FF D6 02 00 06 00 FA FD]"));
    QVERIFY(lines[1].startsWith("error unknown board"));
    // The end of standard input does not end the server: the socket serves on.
    m_serve->closeWriteChannel();
    auto client = connectClient();
    QVERIFY(client);
    client->write("D7 places=7\n");
    QCOMPARE(answers(*client, 1), QStringList{"ok D7 [FF D7 02 00 07 00 FA FD]"});
  }

  void aLostOrStalledStandardOutputHoldsUpNobody_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("errorToo");  // standard error goes with it
    // As "kalden serve ... | true".
    QTest::newRow("gone") << "gone" << false;
    QTest::newRow("gone, standard error too") << "gone" << true;
    // A reader that takes nothing: the answers' pipe fills.
    QTest::newRow("stalled") << "stalled" << false;
  }
  void aLostOrStalledStandardOutputHoldsUpNobody() {
    QFETCH(QString, reader);
    QFETCH(bool, errorToo);
    // Its output goes into pipes (FIFOs here) whose reader goes or stalls
    // before the first answer.
    QTemporaryDir pipes;
    const QString out = pipes.filePath("out"), err = pipes.filePath("err");
    QCOMPARE(::mkfifo(QFile::encodeName(out).constData(), 0600), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(err).constData(), 0600), 0);
    int outReader = ::open(QFile::encodeName(out).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int errReader = ::open(QFile::encodeName(err).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(outReader >= 0 && errReader >= 0);
    auto closeReaders = qScopeGuard([&] {
      for (int fd : {outReader, errReader}) {
        if (fd >= 0)
          ::close(fd);
      }
    });
    m_serve = std::make_unique<QProcess>();
    m_serve->setStandardOutputFile(out);
    m_serve->setStandardErrorFile(err);
    m_home->start(*m_serve, {"serve", "--port", "COM5"});
    QByteArray said;
    const QDeadlineTimer deadline(10000);
    while (!said.contains("held; updates") && !deadline.hasExpired()) {
      pollfd p{errReader, POLLIN, 0};
      ::poll(&p, 1, 100);
      char buffer[512];
      const ssize_t n = ::read(errReader, buffer, sizeof buffer);
      if (n > 0)
        said.append(buffer, n);
    }
    QVERIFY2(said.contains("held; updates"), said.constData());
    if (reader == "gone")
      ::close(std::exchange(outReader, -1));
    if (errorToo)
      ::close(std::exchange(errReader, -1));

    // Far more answers than a pipe holds, while nobody reads them.
    const int updates = reader == "stalled" ? 100000 : 1;
    m_serve->write(QByteArray("D1 places=5\n").repeated(updates));
    // What is written to the server goes out while the test waits here.
    auto frameArrives = [&](const QByteArray& frame) {
      QByteArray wire;
      const QDeadlineTimer until(10000);
      while (!wire.contains(frame) && !until.hasExpired()) {
        m_serve->waitForBytesWritten(20);
        wire += m_pty->readAll(20);
      }
      return wire.contains(frame);
    };
    QVERIFY(frameArrives(hex("FF D1 02 00 05 00 FA FD")));
    if (reader == "stalled") {
      // The server is held up here if at all: once the pipe has no room,
      // as a writer of our own on it sees.
      const int probe = ::open(QFile::encodeName(out).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      QVERIFY(probe >= 0);
      auto closeProbe = qScopeGuard([&] { ::close(probe); });
      auto full = [&] {
        pollfd p{probe, POLLOUT, 0};
        return ::poll(&p, 1, 0) == 0;
      };
      const QDeadlineTimer until(20000);
      while (!full() && !until.hasExpired())
        m_serve->waitForBytesWritten(20);
      QVERIFY(full());
    }
    m_serve->write("D1 places=6\n");
    if (reader == "gone")
      QVERIFY(frameArrives(hex("FF D1 02 00 06 00 FA FD")));

    // The socket's clients and the line go on.
    auto client = connectClient();
    QVERIFY(client);
    client->write("D2 places=2\n");
    QCOMPARE(answers(*client, 1), QStringList{"ok D2 [FF D2 02 00 02 00 FA FD]"});
    QVERIFY(frameArrives(hex("FF D2 02 00 02 00 FA FD")));

    // And it still ends as it should: the socket removed, the port let go.
    QCOMPARE(m_serve->state(), QProcess::Running);
    ::kill(pid_t(m_serve->processId()), SIGTERM);
    QVERIFY(m_serve->waitForFinished(20000));
    QCOMPARE(m_serve->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_serve->exitCode(), 0);
    QVERIFY(!QFile::exists(socketPath()));
    QCOMPARE(m_home->run({"send", "--port", "COM5"}).code, 0);
  }

  void refreshSendsEveryBoardAgain() {
    QVERIFY2(startServe({"--refresh", "1"}), qPrintable(m_serveErr));
    auto client = connectClient();
    QVERIFY(client);
    client->write("D2 places=2\nD5 places=5\n");
    QCOMPARE(answers(*client, 2).size(), 2);
    // The first sending and at least one refresh more, within ten refresh
    // periods (a loaded machine may hold a timer up a while).
    const QByteArray d2 = hex("FF D2 02 00 02 00 FA FD"), d5 = hex("FF D5 02 00 05 00 FA FD");
    const QList<QByteArray> frames = WholeFrames(readUntil(
        *m_pty, [&](const QList<QByteArray>& f) { return f.count(d2) >= 2 && f.count(d5) >= 2; }, 0, 10000));
    QVERIFY2(frames.count(d2) >= 2, qPrintable(QString::number(frames.size())));
    QVERIFY(frames.count(d5) >= 2);
    // Boards nobody set are left alone.
    for (const QByteArray& f : frames)
      QVERIFY(quint8(f[1]) == 0xD2 || quint8(f[1]) == 0xD5);
  }

  void aLineThatGoesAndComesBackGetsEveryStateAgain() {
    QTemporaryDir links;
    const QString link = mapToALink(links);
    QVERIFY(!link.isEmpty());
    QVERIFY2(startServe(), qPrintable(m_serveErr));
    auto client = connectClient();
    QVERIFY(client);
    client->write("D1 places=1\nD2 places=2\n");
    QCOMPARE(answers(*client, 2).size(), 2);
    QCOMPARE(m_pty->readAll(10000, 16).size(), 16);

    const std::unique_ptr<PtyPair> back = plugInAgain(link, *m_pty);
    QVERIFY(back);
    QVERIFY2(waitForServeErr("port gone"), qPrintable(m_serveErr));
    client->write("D3 places=3\n");
    QCOMPARE(answers(*client, 1), QStringList{"error port gone"});

    QVERIFY2(waitForServeErr("is back"), qPrintable(m_serveErr));
    QList<QByteArray> frames = WholeFrames(back->readAll(10000, 24));
    std::sort(frames.begin(), frames.end());
    QCOMPARE(frames, (QList<QByteArray>{hex("FF D1 02 00 01 00 FA FD"), hex("FF D2 02 00 02 00 FA FD"),
                                        hex("FF D3 02 00 03 00 FA FD")}));
    client->write("D4 places=4\n");
    QCOMPARE(answers(*client, 1), QStringList{"ok D4 [FF D4 02 00 04 00 FA FD]"});
  }

  // The writer reads the port map at every open: a map file refused once
  // serve runs is told when the line comes back, and only once however
  // often the line comes back.
  void aRefusedPortMapIsToldOnceOverReopens() {
    QTemporaryDir links;
    const QString link = mapToALink(links);
    QVERIFY(!link.isEmpty());
    QVERIFY2(startServe(), qPrintable(m_serveErr));
    const QString fifo = m_home->configPath() + "/kalden/ports.ini";
    QVERIFY(QDir().mkpath(QFileInfo(fifo).path()));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto client = connectClient();
    QVERIFY(client);
    std::unique_ptr<PtyPair> line;
    for (int round = 1; round <= 2; ++round) {
      line = plugInAgain(link, line ? *line : *m_pty);
      QVERIFY(line);
      QVERIFY2(waitForServeErr("is back", 10000, round), qPrintable(m_serveErr));
      client->write(QString("D%1 places=%1\n").arg(round).toUtf8());
      QCOMPARE(answers(*client, 1), QStringList{QString("ok D%1 [FF D%1 02 00 0%1 00 FA FD]").arg(round)});
    }
    stopServe();
    QCOMPARE(m_serveErr.count("kalden: ignoring " + fifo + ": it is a FIFO, not a regular file\n"), 1);
  }

  void theHeldPortIsReleasedOnSigterm() {
    QVERIFY2(startServe(), qPrintable(m_serveErr));
    // One writer for the line: a send meanwhile finds it held.
    const auto held = m_home->run({"send", "--port", "COM5"});
    QCOMPARE(held.code, 1);
    QVERIFY2(held.err.contains("held by another process"), qPrintable(held.err));

    ::kill(pid_t(m_serve->processId()), SIGTERM);
    QVERIFY(m_serve->waitForFinished(20000));
    QCOMPARE(m_serve->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_serve->exitCode(), 0);
    QVERIFY(!QFile::exists(socketPath()));
    QCOMPARE(m_home->run({"send", "--port", "COM5"}).code, 0);
  }

  // A serve killed with SIGKILL leaves its TIOCEXCL on a pseudo-terminal
  // whose far end, as a virtual board does, keeps the slave open too. No
  // process holds the line then: the next serve must not say it is held.
  // Root clears the left flag and holds the line; anyone else is told what
  // is left and what frees it, as a send is.
  void aReservationLeftByAKilledServeIsNoHolder() {
    m_pty = std::make_unique<PtyPair>(PtyPair::Slave::KeptOpen);
    QVERIFY(m_pty->ok());
    QVERIFY(m_pty->mapPort("COM5"));
    QVERIFY2(startServe(), qPrintable(m_serveErr));
    m_serve->kill();
    QVERIFY(m_serve->waitForFinished(20000));

    const bool asRoot = ::geteuid() == 0;
    m_serve = std::make_unique<QProcess>();
    m_home->start(*m_serve, {"serve", "--port", "COM5"});
    m_serveErr.clear();
    waitForServeErr(asRoot ? "held; updates" : "left exclusive");
    if (!asRoot)
      QVERIFY(m_serve->state() == QProcess::NotRunning || m_serve->waitForFinished(20000));
    testing::ReadErr(*m_serve, m_serveErr);
    QVERIFY2(!m_serveErr.contains("held by another process"), qPrintable(m_serveErr));
    if (!asRoot) {
      QCOMPARE(m_serve->exitCode(), 1);
      QVERIFY2(m_serveErr.contains(
                   QString("kalden: %1 was left exclusive by a program that has ended; no process holds it")
                       .arg(m_pty->slavePath())),
               qPrintable(m_serveErr));
      return;
    }
    QVERIFY2(m_serveErr.contains("held; updates"), qPrintable(m_serveErr));
    m_serve->write("D4 places=4\n");
    QVERIFY(m_serve->waitForBytesWritten(5000));
    QVERIFY(readUntil(*m_pty, [](const QList<QByteArray>& f) {
              return f.contains(hex("FF D4 02 00 04 00 FA FD"));
            }).contains(hex("FF D4 02 00 04 00 FA FD")));
    stopServe();
    // The flag this serve set went with it: a send goes through.
    QCOMPARE(m_home->run({"send", "--port", "COM5"}).code, 0);
  }

  // A service started with its standard streams closed: the port must not
  // take a free standard descriptor, or serve's own lines would go to the
  // board as bytes. The far end sees frames and nothing else.
  void closedStandardStreamsNeverReachTheLine_data() {
    QTest::addColumn<QList<int>>("closed");
    QTest::newRow("output and error") << QList<int>{1, 2};
    QTest::newRow("error") << QList<int>{2};
    QTest::newRow("all three") << QList<int>{0, 1, 2};
  }
  void closedStandardStreamsNeverReachTheLine() {
    QFETCH(QList<int>, closed);
    m_serve = std::make_unique<QProcess>();
    m_serve->setChildProcessModifier([closed] {
      for (int fd : closed)
        ::close(fd);
    });
    m_home->start(*m_serve, {"serve", "--port", "COM5"});
    QVERIFY(m_serve->waitForStarted());
    std::unique_ptr<QLocalSocket> client;
    QTRY_VERIFY_WITH_TIMEOUT((client = connectClient()) != nullptr, 20000);
    client->write("D3 places=120\n");
    QCOMPARE(answers(*client, 1), QStringList{"ok D3 [FF D3 02 00 78 00 FA FD]"});
    QByteArray wire = m_pty->readAll(10000, 8);
    ::kill(pid_t(m_serve->processId()), SIGTERM);
    QVERIFY(m_serve->waitForFinished(20000));
    QCOMPARE(m_serve->exitCode(), 0);
    wire += m_pty->readAll(300);
    QCOMPARE(wire, hex("FF D3 02 00 78 00 FA FD"));
  }

  // A counting system that stops serve right after its last updates loses
  // none of them: each board's latest state goes out before the port is
  // released. A second signal ends it at once, with no frame cut short.
  void aSignalLetsEveryPendingStateOutFirst_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("boards");
    QTest::addColumn<int>("requests");
    for (const auto& [name, number] : {std::pair{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}})
      for (int boards : {0, 1, 10})
        QTest::addRow("%s, %d boards", name, boards) << number << boards << 1;
    QTest::newRow("SIGTERM twice, 10 boards") << int(SIGTERM) << 10 << 2;
  }
  void aSignalLetsEveryPendingStateOutFirst() {
    QFETCH(int, signal);
    QFETCH(int, boards);
    QFETCH(int, requests);
    QVERIFY2(startServe(), qPrintable(m_serveErr));
    auto client = connectClient();
    QVERIFY(client);
    // Each board several times, far faster than the line: the latest of
    // most boards is still pending when the signal comes.
    QByteArray burst;
    int updates = 0;
    for (int round = 1; round <= 5; ++round)
      for (int d = 0; d < boards; ++d, ++updates)
        burst += "D" + QByteArray::number(d) + " places=" + QByteArray::number(100 * round + d) + "\n";
    client->write(burst);
    QCOMPARE(answers(*client, updates).size(), updates);
    for (int i = 0; i < requests; ++i)
      ::kill(pid_t(m_serve->processId()), signal);
    QVERIFY(m_serve->waitForFinished(20000));
    QCOMPARE(m_serve->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_serve->exitCode(), 0);

    const QByteArray wire = m_pty->readAll(300);
    QCOMPARE(wire.size() % 8, 0);
    const QList<QByteArray> frames = WholeFrames(wire);
    std::array<int, 10> last{};
    for (const QByteArray& f : frames) {
      QVERIFY(isBoardFrame(f));
      const int d = quint8(f[1]) - 0xD0;
      QVERIFY2(d < boards, f.toHex(' ').constData());
      QVERIFY(placesOf(f) > last[d]);  // never an older state after a newer one
      last[d] = placesOf(f);
    }
    if (requests == 1) {
      for (int d = 0; d < boards; ++d)
        QCOMPARE(last[d], 500 + d);
    }
    QCOMPARE(m_home->run({"send", "--port", "COM5"}).code, 0);
  }

  // A restarted serve knows what each board showed: with --refresh it shows
  // it again at once, and either way a board's fields carry on.
  void aRestartedServeKnowsWhatTheBoardsShowed_data() {
    QTest::addColumn<bool>("refresh");
    QTest::addColumn<bool>("service");  // under systemd, with its state folder
    QTest::newRow("--refresh") << true << false;
    QTest::newRow("no refresh") << false << false;
    QTest::newRow("--refresh, $STATE_DIRECTORY") << true << true;
  }
  void aRestartedServeKnowsWhatTheBoardsShowed() {
    QFETCH(bool, refresh);
    QFETCH(bool, service);
    const QString folder = m_home->statePath() + (service ? "/service" : "/kalden");
    if (service)
      qputenv("STATE_DIRECTORY", QFile::encodeName(folder));
    const auto unset = qScopeGuard([] { qunsetenv("STATE_DIRECTORY"); });
    QVERIFY2(startServe(), qPrintable(m_serveErr));
    auto client = connectClient();
    QVERIFY(client);
    client->write("D2 places=2 colour=red\nD7 places=7\nD7 places=70\n");
    QCOMPARE(answers(*client, 3).size(), 3);
    const QByteArray d2 = hex("FF D2 01 00 02 00 FA FD"), d7 = hex("FF D7 02 00 46 00 FA FD");
    readUntil(
        *m_pty, [&](const QList<QByteArray>& f) { return f.contains(d2) && f.contains(d7); }, 0);
    stopServe();
    QCOMPARE(QFileInfo::exists(stateFile()), !service);
    QFile file(folder + "/COM5.state");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("FF D2 01 00 02 00 FA FD\nFF D7 02 00 46 00 FA FD\n"));
    client.reset();

    QVERIFY2(startServe(refresh ? QStringList{"--refresh", "3600"} : QStringList{}), qPrintable(m_serveErr));
    if (refresh) {
      QList<QByteArray> frames = WholeFrames(m_pty->readAll(10000, 16));
      std::sort(frames.begin(), frames.end());
      QCOMPARE(frames, (QList<QByteArray>{d2, d7}));
    }
    client = connectClient();
    QVERIFY(client);
    client->write("D2 places=5\n");
    QCOMPARE(answers(*client, 1), QStringList{"ok D2 [FF D2 01 00 05 00 FA FD]"});
    // Without a refresh nothing went out before the update.
    QCOMPARE(m_pty->readAll(10000, 8), hex("FF D2 01 00 05 00 FA FD"));
  }

  // Whatever stands at the state file's place, serve starts as it would
  // without one, leaves it as it is, and says so once.
  void aDamagedStateFileChangesNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("FIFO") << "fifo" << QByteArray();
    QTest::newRow("folder") << "folder" << QByteArray();
    QTest::newRow("garbage") << "file" << QByteArray("\x01\xff garbage\n");
    QTest::newRow("an update line") << "file" << QByteArray("D3 places=3\n");
    QTest::newRow("a bad frame after a good one")
        << "file" << QByteArray("FF D3 02 00 03 00 FA FD\nFF D4 02 07 00 00 FA FD\n");
    QTest::newRow("too large") << "file" << QByteArray("FF D3 02 00 03 00 FA FD\n").repeated(1000);
  }
  void aDamagedStateFileChangesNothing() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QVERIFY(QDir().mkpath(m_home->statePath() + "/kalden"));
    const QByteArray path = QFile::encodeName(stateFile());
    if (kind == "fifo")
      QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    else if (kind == "folder")
      QVERIFY(QDir().mkdir(stateFile()));
    else {
      QFile file(stateFile());
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(content);
    }
    QVERIFY2(startServe({"--refresh", "3600"}), qPrintable(m_serveErr));
    auto client = connectClient();
    QVERIFY(client);
    client->write("D1 places=1\n");
    QCOMPARE(answers(*client, 1).size(), 1);
    // Nothing from the file went out before the update.
    QCOMPARE(m_pty->readAll(10000, 8), hex("FF D1 02 00 01 00 FA FD"));
    stopServe();
    QCOMPARE(m_serveErr.count("ignoring " + stateFile()), 1);
    if (kind == "fifo")
      QVERIFY(QFileInfo(stateFile()).isFile() == false && QFileInfo::exists(stateFile()));
    else if (kind == "folder")
      QVERIFY(QFileInfo(stateFile()).isDir());
  }

  // A FIFO where the send log belongs: every update goes out all the same,
  // and the log is told of once, however many frames it could not take.
  void anUnwritableSendLogIsToldOnce() {
    const QString log = m_home->statePath() + "/kalden/send.log";
    QVERIFY(QDir().mkpath(QFileInfo(log).path()));
    QCOMPARE(::mkfifo(QFile::encodeName(log).constData(), 0600), 0);
    QVERIFY2(startServe(), qPrintable(m_serveErr));
    auto client = connectClient();
    QVERIFY(client);
    client->write("D1 places=1\n");
    QCOMPARE(answers(*client, 1).size(), 1);
    QCOMPARE(m_pty->readAll(10000, 8), hex("FF D1 02 00 01 00 FA FD"));
    client->write("D2 places=2\n");
    QCOMPARE(answers(*client, 1).size(), 1);
    QCOMPARE(m_pty->readAll(10000, 8), hex("FF D2 02 00 02 00 FA FD"));
    stopServe();
    QCOMPARE(m_serveErr.count("kalden: cannot write the send log " + log +
                              ": it is a FIFO, not a regular file (sending goes on without it)"),
             1);
  }

  void aSecondServerDoesNotTakeALiveSocket_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("taken");
    QTest::newRow("first answers") << "answers" << false;
    // Stopped, and so many connections wait for it that a connect waits
    // too: it lives all the same.
    QTest::newRow("first stalled with a full backlog") << "stalled" << false;
    QTest::newRow("first killed") << "killed" << true;
  }
  void aSecondServerDoesNotTakeALiveSocket() {
    QFETCH(QString, first);
    QFETCH(bool, taken);
    QVERIFY2(startServe(), qPrintable(m_serveErr));
    const pid_t firstPid = pid_t(m_serve->processId());
    std::vector<int> waiting;
    auto closeWaiting = qScopeGuard([&] {
      for (int fd : waiting)
        ::close(fd);
    });
    if (first == "stalled") {
      ::kill(firstPid, SIGSTOP);
      const sockaddr_un a = unixAddress(socketPath());
      while (waiting.size() < 1000) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        waiting.push_back(fd);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
          break;  // the backlog is full
      }
    } else if (first == "killed") {
      m_serve->kill();
      QVERIFY(m_serve->waitForFinished(10000));
      QVERIFY(QFileInfo(socketPath()).exists());  // left behind
    }

    PtyPair other;
    QVERIFY(other.mapPort("COM6"));
    QProcess second;
    m_home->start(second, {"serve", "--port", "COM6", "--socket", socketPath()});
    auto endSecond = qScopeGuard([&] {
      second.kill();
      second.waitForFinished(10000);
    });
    QString secondErr;
    const QDeadlineTimer deadline(10000);
    while (!secondErr.contains("kalden serve") && !deadline.hasExpired()) {
      second.waitForReadyRead(50);
      secondErr += QString::fromUtf8(second.readAllStandardError());
    }
    if (first == "stalled")
      ::kill(firstPid, SIGCONT);
    if (taken) {
      QVERIFY2(secondErr.contains("held; updates"), qPrintable(secondErr));
    } else {
      QVERIFY(second.state() == QProcess::NotRunning || second.waitForFinished(10000));
      QCOMPARE(second.exitCode(), 1);
      QCOMPARE(secondErr, "kalden serve: another server answers at " + socketPath() + "\n");
    }

    // The update goes out on the wire of the server that holds the socket,
    // and on no other.
    auto client = connectClient();
    QVERIFY(client);
    client->write("D1 places=5\n");
    QCOMPARE(answers(*client, 1), QStringList{"ok D1 [FF D1 02 00 05 00 FA FD]"});
    const QByteArray frame = hex("FF D1 02 00 05 00 FA FD");
    QCOMPARE((taken ? other : *m_pty).readAll(10000, 8), frame);
    QCOMPARE((taken ? *m_pty : other).readAll(300), QByteArray());
  }

  void aPathThatIsNoSocketIsNeverRemoved() {
    QFile plain(m_home->statePath() + "/plain");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const auto refused = m_home->run({"serve", "--port", "COM5", "--socket", plain.fileName()});
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains("exists and is not a socket"), qPrintable(refused.err));
    QVERIFY(plain.exists());
  }

  void aRelativeSocketIsTakenFromTheCurrentFolder_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("deadSocketThere");
    // A name of its own: the server once listened under the temporary
    // folder for a relative path.
    const QString name = QString("kalden-test-%1.sock").arg(::getpid());
    QTest::newRow("a name") << name << false;
    QTest::newRow("in a sub-folder") << "sub/" + name << false;
    QTest::newRow("where a server that ended left its socket") << name << true;
  }
  void aRelativeSocketIsTakenFromTheCurrentFolder() {
    QFETCH(QString, relative);
    QFETCH(bool, deadSocketThere);
    QTemporaryDir here;
    QVERIFY(here.isValid());
    const QString absolute = here.filePath(relative);
    const QString elsewhere = QDir::temp().filePath(relative);
    auto removeElsewhere = qScopeGuard([&] { QFile::remove(elsewhere); });
    if (deadSocketThere) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_un a = unixAddress(absolute);
      QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
      ::close(fd);  // the socket file stays, and nobody listens there
    }
    QVERIFY2(startServe({"--socket", relative}, here.path()), qPrintable(m_serveErr));
    QVERIFY2(m_serveErr.contains(" at " + absolute + "\n"), qPrintable(m_serveErr));
    QVERIFY(!QFileInfo::exists(elsewhere));
    QLocalSocket client;
    client.connectToServer(absolute);
    QVERIFY(client.waitForConnected(5000));
    client.write("D2 places=2\n");
    QCOMPARE(answers(client, 1), QStringList{"ok D2 [FF D2 02 00 02 00 FA FD]"});
  }

  void aSocketFolderOthersCouldWriteInIsRefused_data() {
    QTest::addColumn<bool>("ownFolder");  // the default, not --socket
    QTest::addColumn<bool>("otherUser");  // the folder belongs to another user
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("refusal");  // empty: taken
    const QString theirs = "belongs to user 65534, who could put a socket of their own there";
    const QString shared = "other users may write in the socket folder";
    QTest::newRow("own folder of another user") << true << true << 0700 << theirs;
    QTest::newRow("own folder open to others") << true << false << 0755 << QString();
    QTest::newRow("given folder of another user") << false << true << 0755 << theirs;
    QTest::newRow("given folder anyone may write in") << false << false << 0777 << shared;
    QTest::newRow("given folder the group may write in") << false << false << 0770 << shared;
    QTest::newRow("given folder shared with the sticky bit") << false << false << 01777 << QString();
  }
  void aSocketFolderOthersCouldWriteInIsRefused() {
    QFETCH(bool, ownFolder);
    QFETCH(bool, otherUser);
    QFETCH(int, mode);
    QFETCH(QString, refusal);
    if (otherUser && ::geteuid() != 0)
      QSKIP("only root can give a folder to another user");
    const QString folder = m_home->statePath() + (ownFolder ? "/kalden" : "/given");
    const QString path = folder + "/COM5.sock";
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
    if (otherUser)
      QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    const QStringList socket = ownFolder ? QStringList() : QStringList{"--socket", path};
    if (refusal.isEmpty()) {
      QVERIFY2(startServe(socket), qPrintable(m_serveErr));
      QLocalSocket client;
      client.connectToServer(path);
      QVERIFY(client.waitForConnected(5000));
      if (ownFolder)
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
      return;
    }
    const auto refused = m_home->run(QStringList{"serve", "--port", "COM5"} + socket);
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.startsWith("kalden serve: ") && refused.err.count('\n') == 1, qPrintable(refused.err));
    QVERIFY2(refused.err.contains(folder + " " + refusal) || refused.err.contains(refusal + " " + folder),
             qPrintable(refused.err));
    QVERIFY(!QFileInfo::exists(path));
    // Nobody chmods another user's folder on their behalf.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), mode);
  }

  // One way to learn where a client connects, whatever makes the default:
  // the path printed is the one serve then listens at.
  void thePrintedSocketIsWhereServeListens_data() {
    QTest::addColumn<QString>("variable");  // set to the folder's "run" (empty: none)
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("expected");  // in the folder; empty: Qt's own runtime folder there
    QTest::newRow("$XDG_RUNTIME_DIR") << "XDG_RUNTIME_DIR" << QStringList() << "run/kalden/COM5.sock";
    QTest::newRow("no $XDG_RUNTIME_DIR, as after su -") << "" << QStringList() << "";
    QTest::newRow("a service's $RUNTIME_DIRECTORY") << "RUNTIME_DIRECTORY" << QStringList() << "run/COM5.sock";
    QTest::newRow("a relative --socket")
        << "XDG_RUNTIME_DIR" << QStringList{"--socket", "sub/s.sock"} << "sub/s.sock";
    QTest::newRow("socket= in the configuration")
        << "XDG_RUNTIME_DIR" << QStringList{"--config", "serve.conf"} << "conf.sock";
  }
  void thePrintedSocketIsWhereServeListens() {
    QFETCH(QString, variable);
    QFETCH(QStringList, extra);
    QFETCH(QString, expected);
    QTemporaryDir here;
    QVERIFY(here.isValid());
    QFile conf(here.filePath("serve.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[serve]\nsocket=" + QFile::encodeName(here.filePath("conf.sock")) + "\n");
    conf.close();
    QProcessEnvironment env = m_home->environment();
    env.remove("XDG_RUNTIME_DIR");
    env.insert("TMPDIR", here.path());  // where Qt makes its own runtime folder
    if (!variable.isEmpty())
      env.insert(variable, here.filePath("run"));
    const QStringList args = QStringList{"serve", "--port", "COM5"} + extra;

    QProcess print;
    print.setProcessEnvironment(env);
    print.setWorkingDirectory(here.path());
    print.start(KALDEN_BINARY, args + QStringList{"--print-socket"});
    QVERIFY(print.waitForFinished(20000));
    QCOMPARE(print.exitCode(), 0);
    const QString out = QString::fromUtf8(print.readAllStandardOutput());
    QVERIFY2(out.endsWith(u'\n') && out.count(u'\n') == 1, qPrintable(out));
    const QString path = out.chopped(1);
    if (expected.isEmpty())
      QVERIFY2(path.startsWith(here.filePath("runtime-")) && path.endsWith("/kalden/COM5.sock"), qPrintable(path));
    else
      QCOMPARE(path, here.filePath(expected));
    QVERIFY(m_pty->slaveIsFree());  // printing opens nothing

    m_serve = std::make_unique<QProcess>();
    m_serve->setProcessEnvironment(env);
    m_serve->setWorkingDirectory(here.path());
    m_serve->start(KALDEN_BINARY, args);
    m_serveErr.clear();
    QVERIFY2(waitForServeErr("held; updates"), qPrintable(m_serveErr));
    QVERIFY2(m_serveErr.contains(" at " + path + "\n"), qPrintable(m_serveErr));
    QLocalSocket client;
    client.connectToServer(path);
    QVERIFY(client.waitForConnected(5000));
    client.write("D2 places=2\n");
    QCOMPARE(answers(client, 1), QStringList{"ok D2 [FF D2 02 00 02 00 FA FD]"});
  }

  // --socket-group lets that group's members connect, and nobody else: the
  // socket is theirs to write to, serve's own folder theirs to pass through
  // (never to write in); a folder given with --socket is left as it is.
  void aSocketGroupsMembersMayConnect_data() {
    QTest::addColumn<bool>("ownFolder");
    QTest::addColumn<bool>("grouped");
    QTest::newRow("own folder, no group") << true << false;
    QTest::newRow("own folder, a group") << true << true;
    QTest::newRow("given folder, a group") << false << true;
  }
  void aSocketGroupsMembersMayConnect() {
    QFETCH(bool, ownFolder);
    QFETCH(bool, grouped);
    const bool root = ::geteuid() == 0;
    // Root may give a file to any group, so one that is not its own shows
    // the change; anyone else only to one of their own.
    gid_t gid = ::getegid();
    if (root) {
      gid = 20;
    } else {
      gid_t groups[64];
      const int n = ::getgroups(64, groups);
      for (int i = 0; i < n; ++i) {
        if (groups[i] != ::getegid())
          gid = groups[i];
      }
    }
    const group* named = ::getgrgid(gid);
    const QString groupName = named ? QString::fromLocal8Bit(named->gr_name) : QString::number(gid);
    // Others pass through the test's own folders to reach the socket.
    QCOMPARE(::chmod(QFile::encodeName(m_home->statePath()).constData(), 0711), 0);
    const QString folder = m_home->statePath() + (ownFolder ? "/kalden" : "/given");
    const QString path = folder + "/COM5.sock";
    QStringList args = grouped ? QStringList{"--socket-group", groupName} : QStringList();
    if (!ownFolder) {
      QVERIFY(QDir().mkpath(folder));
      QCOMPARE(::chown(QFile::encodeName(folder).constData(), uid_t(-1), gid), 0);
      QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0750), 0);
      args << "--socket" << path;
    }
    QVERIFY2(startServe(args), qPrintable(m_serveErr));

    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), grouped ? 0660 : 0600);
    if (grouped)
      QCOMPARE(st.st_gid, gid);
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), grouped ? 0750 : 0700);
    if (grouped)
      QCOMPARE(st.st_gid, gid);
    if (!root)
      QSKIP("only root can make a process of another user to connect");
    QCOMPARE(nobodyConnects(path, {gid}), grouped);
    QVERIFY(!nobodyConnects(path, {}));
    auto client = connectClient(path);
    QVERIFY(client);
    client->write("D2 places=2\n");
    QCOMPARE(answers(*client, 1), QStringList{"ok D2 [FF D2 02 00 02 00 FA FD]"});
  }

  void anUnknownSocketGroupIsRefused() {
    const auto refused = m_home->run({"serve", "--port", "COM5", "--socket-group", "no-such-group-kalden"});
    QCOMPARE(refused.code, 1);
    QCOMPARE(refused.err, QString("kalden serve: there is no group no-such-group-kalden for --socket-group\n"));
    QVERIFY(!QFileInfo::exists(socketPath()));
    QVERIFY(m_pty->slaveIsFree());
  }

  // More clients than the limit of open files allows, all at once: serve
  // takes as many as it may have (the soft limit raised to the hard one),
  // turns the rest away with one line for the burst, keeps its socket, and
  // serves every client that comes once others have left. Its own files
  // (the state file and its lock) never go short meanwhile.
  void clientsBeyondTheFileLimitAreTurnedAway_data() {
    QTest::addColumn<int>("soft");
    QTest::addColumn<int>("hard");
    QTest::addColumn<bool>("allTaken");
    QTest::newRow("soft limit below the hard one") << 64 << 1024 << true;
    QTest::newRow("at the hard limit") << 64 << 64 << false;
  }
  void clientsBeyondTheFileLimitAreTurnedAway() {
    QFETCH(int, soft);
    QFETCH(int, hard);
    QFETCH(bool, allTaken);
#ifdef __SANITIZE_ADDRESS__
    // Its vptr check reads memory through a pipe of its own, which a serve
    // with every descriptor in use cannot make: it would report a fault
    // that is none and end serve.
    if (!allTaken)
      QSKIP("the sanitizers need descriptors of their own at the limit; the plain build runs this");
#endif
    m_serve = std::make_unique<QProcess>();
    m_serve->setChildProcessModifier([soft, hard] {
      const rlimit files{rlim_t(soft), rlim_t(hard)};
      ::setrlimit(RLIMIT_NOFILE, &files);
    });
    m_home->start(*m_serve, {"serve", "--port", "COM5"});
    m_serveErr.clear();
    QVERIFY2(waitForServeErr("held; updates"), qPrintable(m_serveErr));

    constexpr int clients = 128;  // twice the limit
    std::vector<int> fds;
    const auto closeAll = qScopeGuard([&] {
      for (int fd : fds)
        ::close(fd);
    });
    const QDeadlineTimer deadline(30000);
    for (int i = 0; i < clients; ++i) {
      const int fd = connectUnix(socketPath(), deadline);
      QVERIFY2(fd >= 0, qPrintable(QString("client %1: %2; %3").arg(i).arg(::strerror(errno), m_serveErr)));
      fds.push_back(fd);
      // A client turned away already has its socket closed: what it sends
      // goes nowhere.
      const QByteArray update = "D1 places=" + QByteArray::number(i) + "\n";
      (void)::send(fd, update.constData(), size_t(update.size()), MSG_NOSIGNAL);
    }
    int taken = 0;
    for (int i = 0; i < clients; ++i) {
      const QByteArray answer = firstLine(fds[i], deadline);
      const QString places = QString("%1").arg(i, 2, 16, QChar('0')).toUpper();
      if (answer == QString("ok D1 [FF D1 02 00 %1 00 FA FD]").arg(places).toLatin1())
        ++taken;
      else
        QVERIFY2(!allTaken && answer == "error too many clients", answer.constData());
    }
    if (allTaken) {
      QCOMPARE(taken, clients);
    } else {
      QVERIFY2(taken >= 16 && taken <= hard, qPrintable(QString::number(taken)));
      QVERIFY(waitForServeErr("turned away"));
    }

    for (int fd : std::exchange(fds, {}))
      ::close(fd);
    // Once they have gone, the next client is served; the socket stayed.
    QByteArray answer;
    while (answer.isEmpty() && !deadline.hasExpired()) {
      const int fd = connectUnix(socketPath(), deadline);
      QVERIFY2(fd >= 0, qPrintable(QString("%1; %2").arg(::strerror(errno), m_serveErr)));
      fds.push_back(fd);
      QCOMPARE(::send(fd, "D2 places=7\n", 12, MSG_NOSIGNAL), ssize_t(12));
      answer = firstLine(fd, deadline);
      if (answer == "error too many clients")
        answer.clear();  // the server has not seen them go yet
    }
    QCOMPARE(answer, QByteArray("ok D2 [FF D2 02 00 07 00 FA FD]"));
    const auto state = [this] {
      QFile file(stateFile());
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(state().contains("FF D2 02 00 07 00 FA FD"), 10000);
    stopServe();
    QCOMPARE(m_serveErr.count("turned away"), allTaken ? 0 : 1);
    QVERIFY2(!m_serveErr.contains("ignoring"), qPrintable(m_serveErr));
  }

  // A socket whose file is gone (a cleaner of /tmp, a hand) reaches no
  // client any more: serve lets the boards' state out and ends with status
  // 1, so that a service manager starts it again, and it leaves alone what
  // was put in its place.
  void aSocketWhoseFileIsGoneEndsServe_data() {
    QTest::addColumn<bool>("replaced");
    QTest::newRow("removed") << false;
    QTest::newRow("replaced by a file") << true;
  }
  void aSocketWhoseFileIsGoneEndsServe() {
    QFETCH(bool, replaced);
    QVERIFY2(startServe(), qPrintable(m_serveErr));
    QVERIFY(QFile::remove(socketPath()));
    if (replaced) {
      QFile other(socketPath());
      QVERIFY(other.open(QIODevice::WriteOnly));
    }
    QVERIFY(m_serve->waitForFinished(20000));
    testing::ReadErr(*m_serve, m_serveErr);
    QCOMPARE(m_serve->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_serve->exitCode(), 1);
    QVERIFY2(m_serveErr.contains("kalden serve: the socket " + socketPath() + " was removed or replaced"),
             qPrintable(m_serveErr));
    QCOMPARE(QFileInfo(socketPath()).isFile(), replaced);
  }

  void socatIsAClient() {
    const QString socat = QStandardPaths::findExecutable("socat");
    if (socat.isEmpty())
      QSKIP("socat is not installed (scripts/test.sh installs it)");
    QVERIFY2(startServe(), qPrintable(m_serveErr));
    QProcess p;
    p.start(socat, {"-t", "2", "-", "UNIX-CONNECT:" + socketPath()});
    QVERIFY(p.waitForStarted(5000));
    // As a script does: the lines, then the end of its input at once.
    p.write("D4 places=44\nD5 places=x\n");
    p.closeWriteChannel();
    QStringList lines;
    const QDeadlineTimer deadline(10000);
    while (lines.size() < 2 && !deadline.hasExpired()) {
      p.waitForReadyRead(100);
      while (p.canReadLine())
        lines << QString::fromUtf8(p.readLine()).trimmed();
    }
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString("ok D4 [FF D4 02 00 2C 00 FA FD]"));
    QVERIFY(lines[1].startsWith("error value out of range: places=x"));
    QCOMPARE(m_pty->readAll(10000, 8), hex("FF D4 02 00 2C 00 FA FD"));
  }
};

QTEST_GUILESS_MAIN(TestServe)
#include "tst_serve.moc"
