// Several frames in one open of the port, waiting for a port that another
// program holds, telling the boards apart with identify and putting their
// state back from the send log, and the log as kalden writes and prints it.
#include <QElapsedTimer>
#include <QSet>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "tests/support/KaldenHome.h"

using testing::hex;
using testing::HexFrames;
using testing::KaldenHome;
using testing::PtyPair;

namespace {

// Sees a device closed by anyone, from the moment it is made: an attempt
// that met a held port opens the device (only an open descriptor can ask
// for the lock) and closes it again.
class DeviceCloses {
 public:
  // Closes are queued in the descriptor from here on, so one that comes before wait() is called is
  // not lost. IN_NONBLOCK keeps a read from hanging when nothing is queued.
  explicit DeviceCloses(const QString& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // IN_CLOSE covers descriptors opened for writing and for reading alone. When the watch fails,
    // the descriptor is closed and set to -1, so that ok() tells of it and the destructor does not
    // close it again.
    if (m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_CLOSE) < 0) {
      ::close(m_fd);
      m_fd = -1;
    }
  }
  ~DeviceCloses() {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  bool ok() const { return m_fd >= 0; }

  // True once a close is seen, false when none came within timeoutMs.
  bool wait(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // poll may return early without an event, for instance when a signal interrupts it, so it is
    // called again with what is left of the time.
    while (!deadline.hasExpired()) {
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, int(deadline.remainingTime())) > 0) {
        // The events are not looked at: the watch is on one path and asks for closes, so any bytes
        // read are the answer. The alignment is what the kernel's event structure needs.
        alignas(inotify_event) char events[4096];
        return ::read(m_fd, events, sizeof events) > 0;
      }
    }
    return false;
  }

 private:
  int m_fd;
};

}  // namespace

// Every test runs the kalden program itself and judges it by its exit code, its messages, its log
// lines and the bytes at the far end of a pseudo-terminal. init() makes a new home and terminal
// each time, so log lines can be counted from zero.
class TestSendMany : public QObject {
  Q_OBJECT

  std::unique_ptr<KaldenHome> m_home;
  std::unique_ptr<PtyPair> m_pty;

 private slots:
  void init() {
    m_home = std::make_unique<KaldenHome>();
    QVERIFY(m_home->ok());
    m_pty = std::make_unique<PtyPair>();
    // A machine that cannot make pseudo-terminals skips the test instead of failing it.
    if (!m_pty->ok())
      QSKIP("openpty is not available here");
    QVERIFY(m_pty->mapPort("COM5"));
  }
  void cleanup() {
    m_pty.reset();
    m_home.reset();
  }

  void severalFramesGoOutInOrderInOneOpen_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("sent");
    // The fourth and fifth bytes are the places, high byte first: 04 B0 is 4 * 256 + 176 = 1200.
    // The third is the colour and the seventh the brightness.
    QTest::newRow("repeated --frame") << QStringList{"--frame", "FF D1 02 00 01 00 FA FD",
                                                     "--frame", "FF D2 01 00 02 00 FA FD",
                                                     "--frame", "FF D3 07 04 B0 00 0A FD"}
                                      << QStringList{"FF D1 02 00 01 00 FA FD", "FF D2 01 00 02 00 FA FD",
                                                     "FF D3 07 04 B0 00 0A FD"};
    // Each --address opens a new group. What a group leaves out takes the default: colour 02 and
    // brightness FA (250) for D0 here, with 12 places as 00 0C.
    QTest::newRow("groups of fields") << QStringList{"--address", "D0",       "--places", "12",       "--address",
                                                     "D3",        "--places", "40",       "--colour", "red"}
                                      << QStringList{"FF D0 02 00 0C 00 FA FD", "FF D3 01 00 28 00 FA FD"};
    // D9 is given its brightness alone, so its places are the default 50, 00 32 in the frame.
    QTest::newRow("fields before the first address are D0's")
        << QStringList{"--places", "7", "--address", "D9", "--brightness", "1"}
        << QStringList{"FF D0 02 00 07 00 FA FD", "FF D9 02 00 32 00 01 FD"};
    // The groups are not merged: both frames go out, the older state first.
    QTest::newRow("the same board twice")
        << QStringList{"--address", "D4", "--places", "1", "--address", "D4", "--places", "2"}
        << QStringList{"FF D4 02 00 01 00 FA FD", "FF D4 02 00 02 00 FA FD"};
  }
  void severalFramesGoOutInOrderInOneOpen() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, sent);
    const auto r = m_home->run(QStringList{"send", "--port", "COM5"} + args);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    const QByteArray expected = HexFrames(sent);
    QCOMPARE(m_pty->readAll(2000, int(expected.size())), expected);
    // One log line per frame, in order.
    const QStringList log = m_home->logLines();
    QCOMPARE(log.size(), sent.size());
    for (qsizetype i = 0; i < sent.size(); ++i) {
      // "8/8" is the bytes sent out of the bytes in the frame; a held port gives "0/8" further
      // down.
      QVERIFY2(log[i].contains(QString(" send COM5 %1 [%2] 8/8 sent").arg(m_pty->slavePath(), sent[i])),
               qPrintable(log[i]));
    }
  }

  // The bad frame is logged, with nothing sent; the good one was never
  // tried, so it has no line.
  void oneBadFrameSendsNothingAndIsLogged_data() {
    // The bad text is the second --frame of the command, hence "frame 2" in each problem: the
    // count starts at 1.
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("result");
    QTest::newRow("lower-case digit") << "FF d2 01 00 02 00 FA FD"
                                      << "frame 2: the frame text cannot be converted"
                                      << "0/0 frame text does not convert";
    // One byte more than the 255 that a frame text may give.
    QTest::newRow("256 bytes") << QString("00 ").repeated(256).trimmed()
                               << "frame 2: the frame text cannot be converted: the frame text gives more than 255"
                               << "0/0 frame text does not convert";
    QTest::newRow("empty") << ""
                           << "frame 2: the frame text is empty"
                           << "0/0 empty frame";
  }
  void oneBadFrameSendsNothingAndIsLogged() {
    QFETCH(QString, bad);
    QFETCH(QString, problem);
    QFETCH(QString, result);
    const auto r = m_home->run({"send", "--port", "COM5", "--frame", "FF D1 02 00 01 00 FA FD", "--frame", bad});
    // Status 3 is for a frame text that cannot be used; a usage error gives 2, and a held or
    // missing port gives 1.
    QCOMPARE(r.code, 3);
    QVERIFY2(r.err.startsWith("COM5 Данные не отправлены\nkalden: " + problem), qPrintable(r.err));
    QVERIFY(m_pty->readAll(200).isEmpty());
    const QStringList log = m_home->logLines();
    QCOMPARE(log.size(), 1);
    // The "-" stands where a sent frame's line has the device path.
    QVERIFY2(log[0].contains(" send COM5 - [" + bad + "] " + result), qPrintable(log[0]));
  }

  void aFieldTwiceForOneBoardIsAUsageError() {
    const auto r = m_home->run({"send", "--port", "COM5", "--address", "D1", "--places", "3", "--places", "4"});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains("--places given twice for one board"), qPrintable(r.err));
    QVERIFY(m_pty->readAll(200).isEmpty());
  }

  void waitGetsThePortOnceItIsFreed() {
    // The test plays the other program. O_CLOEXEC matters: flock's lock belongs to the open file,
    // and a child that inherited the descriptor would keep the lock after the test closes its own.
    // O_NOCTTY keeps the terminal from becoming the test's controlling one.
    const int fd = ::open(QFile::encodeName(m_pty->slavePath()).constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // Without --wait the send fails at once.
    QCOMPARE(m_home->run({"send", "--port", "COM5"}).code, 1);

    // The port is freed only once the waiting sender has met it held, so
    // that the free port is found by a retry and not by a first attempt.
    DeviceCloses closes(m_pty->slavePath());
    QVERIFY(closes.ok());
    QProcess sender;
    m_home->start(sender, {"send", "--port", "COM5", "--wait", "20", "--places", "17"});
    QVERIFY(sender.waitForStarted(5000));
    // The test still has its own descriptor open here, so the close seen is the sender's. The
    // limit of 15 s is below the sender's 20 s wait, which leaves it time to try again.
    QVERIFY(closes.wait(15000));
    ::close(fd);
    QVERIFY(sender.waitForFinished(10000));
    // The messages of the attempts that met the held port are not shown.
    const QString err = QString::fromUtf8(sender.readAllStandardError());
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QCOMPARE(sender.exitCode(), 0);
    QCOMPARE(m_pty->readAll(2000, 8), hex("FF D0 02 00 11 00 FA FD"));
    const QStringList log = m_home->logLines();
    // One line from the send without --wait and one from the sender that waited: its failed
    // attempts are not logged.
    QCOMPARE(log.size(), 2);
    QVERIFY(log[0].endsWith(" 0/8 port in use"));
    QVERIFY(log[1].endsWith(" 8/8 sent"));
  }

  void twentySendsAtOnceAllGoThroughWithWait() {
    std::vector<std::unique_ptr<QProcess>> senders;
    // All twenty are started before the first is waited for, so that they compete for the port.
    for (int i = 0; i < 20; ++i) {
      senders.push_back(std::make_unique<QProcess>());
      m_home->start(*senders.back(), {"send", "--port", "COM5", "--wait", "20", "--places", QString::number(i)});
    }
    QByteArray wire;
    for (auto& p : senders) {
      QVERIFY(p->waitForFinished(30000));
      QCOMPARE(p->exitCode(), 0);
      wire += m_pty->readAll(0);
    }
    // Twenty frames of 8 bytes are 160; this waits for what the reads in the loop have not yet
    // brought.
    wire += m_pty->readAll(1000, 160 - int(wire.size()));
    QCOMPARE(wire.size(), 160);
    // Twenty whole frames, one per sender, none cut into another.
    QSet<int> places;
    // Steps of 8 bytes fit only if no frame was cut or mixed: each step must begin with FF D0 and
    // end with FD. The places 0 to 19 fit in the low byte, so twenty different values mean one
    // frame from each sender.
    for (qsizetype i = 0; i < wire.size(); i += 8) {
      QCOMPARE(wire.mid(i, 2), hex("FF D0"));
      QCOMPARE(quint8(wire[i + 7]), quint8(0xFD));
      places.insert(quint8(wire[i + 4]));
    }
    QCOMPARE(places.size(), 20);
    QCOMPARE(m_home->logLines().count(), 20);
  }

  void waitGivesUpWhenTheTimeIsOut() {
    const int fd = ::open(QFile::encodeName(m_pty->slavePath()).constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    QElapsedTimer clock;
    clock.start();
    const auto r = m_home->run({"send", "--port", "COM5", "--wait", "0.4"});
    const qint64 took = clock.elapsed();
    ::close(fd);
    QCOMPARE(r.code, 1);
    // The lower bound shows that the whole 0.4 s was waited; the upper one leaves room for a slow
    // machine.
    QVERIFY2(took >= 400 && took < 5000, qPrintable(QString::number(took)));
    // The window's messages once, for the last attempt, then the cause.
    QCOMPARE(r.err.count("Com Порт COM5 не доступен"), 1);
    QCOMPARE(r.err.count("COM5 Порт не доступен"), 1);
    QVERIFY2(r.err.contains("is held by another process"), qPrintable(r.err));
  }

  void waitDoesNotRetryAMissingPort() {
    QElapsedTimer clock;
    clock.start();
    // COM6 is not mapped in this test. Ending in under 5 s with a wait of 10 s shows that a
    // missing port is given up at once.
    const auto r = m_home->run({"send", "--port", "COM6", "--wait", "10"});
    QCOMPARE(r.code, 1);
    QVERIFY(clock.elapsed() < 5000);
  }

  void identifyShowsEachBoardItsAddress_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("sent");
    QStringList all;
    for (int d = 0; d <= 9; ++d)
      all << QString("FF D%1 07 00 0%1 00 FA FD").arg(d);
    QTest::newRow("every address") << QStringList{} << all;
    QTest::newRow("a range") << QStringList{"--addresses", "D2-D4"}
                             << QStringList{"FF D2 07 00 02 00 FA FD", "FF D3 07 00 03 00 FA FD",
                                            "FF D4 07 00 04 00 FA FD"};
    // The frames follow the order of the list, D7 before D1, and are not sorted.
    QTest::newRow("a list") << QStringList{"--addresses", "D7,D1"}
                            << QStringList{"FF D7 07 00 07 00 FA FD", "FF D1 07 00 01 00 FA FD"};
  }
  void identifyShowsEachBoardItsAddress() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, sent);
    const auto r = m_home->run(QStringList{"identify", "--port", "COM5"} + args);
    QCOMPARE(r.code, 0);
    const QByteArray expected = HexFrames(sent);
    QCOMPARE(m_pty->readAll(2000, int(expected.size())), expected);
  }

  void identifyRejectsABadAddressList() {
    // A range that runs backwards and a digit beyond 9 are both usage errors.
    QCOMPARE(m_home->run({"identify", "--port", "COM5", "--addresses", "D4-D2"}).code, 2);
    QCOMPARE(m_home->run({"identify", "--port", "COM5", "--addresses", "DA"}).code, 2);
  }

  void restoreSendsTheLoggedStateOrTheDefaults() {
    // D3 was last set to 40 red and D4 to 5; a failed send and another
    // port's frame for D4 do not count, nor does identify's own frame.
    QCOMPARE(m_home
                 ->run({"send", "--port", "COM5", "--address", "D3", "--places", "40", "--colour", "red",
                        "--address", "D4", "--places", "5"})
                 .code,
             0);
    PtyPair other;
    QVERIFY(other.mapPort("COM6"));
    QCOMPARE(m_home->run({"send", "--port", "COM6", "--address", "D4", "--places", "99"}).code, 0);
    QCOMPARE(m_home->run({"identify", "--port", "COM5", "--addresses", "D3-D5"}).code, 0);
    m_pty->readAll(1000, 7 * 8);

    const auto r = m_home->run({"identify", "--port", "COM5", "--addresses", "D3-D5", "--restore"});
    QCOMPARE(r.code, 0);
    // D3 gets its 40 places (28) in red again and D4 its 5, not the 99 sent to COM6. D5 has no
    // send in the log, so it gets the defaults, 50 places in colour 02.
    const QByteArray expected = HexFrames(
        {"FF D3 01 00 28 00 FA FD", "FF D4 02 00 05 00 FA FD", "FF D5 02 00 32 00 FA FD"});
    QCOMPARE(m_pty->readAll(2000, int(expected.size())), expected);
  }

  // send --frame takes any bytes and the log keeps them as they went; what
  // restore sends again must be a board frame within the ranges.
  void restoreSkipsLoggedFramesOutOfRange_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("reason");
    // Two faults in one frame are both named, joined by "; ". FF FF is 65535.
    QTest::newRow("places 65535, brightness 255") << "FF D3 07 FF FF 00 FF FD"
                                                  << "places 65535 above 1200; brightness 255 outside 1..250";
    QTest::newRow("colour 0") << "FF D3 00 00 28 00 FA FD"
                              << "colour 00 outside 01..07";
    QTest::newRow("zero byte set") << "FF D3 01 00 28 07 FA FD"
                                   << "zero byte is 07, not 00";
    QTest::newRow("nine bytes") << "FF D3 01 00 28 00 FA FD 00"
                                << "9 bytes, not 8";
  }
  void restoreSkipsLoggedFramesOutOfRange() {
    QFETCH(QString, raw);
    QFETCH(QString, reason);
    // The good frame goes first, so that the bad one is the newest line for D3 and restore has to
    // look past it to an older one.
    QCOMPARE(m_home->run({"send", "--port", "COM5", "--address", "D3", "--places", "40"}).code, 0);
    QCOMPARE(m_home->run({"send", "--port", "COM5", "--frame", raw}).code, 0);
    // Bytes in the raw text: two digits each and a space between them, so 23 characters give 24 /
    // 3 = 8 and 26 give 9. The terminal must be empty before restore's own frame is read.
    m_pty->readAll(1000, 8 + int(raw.size() + 1) / 3);

    const auto r = m_home->run({"identify", "--port", "COM5", "--addresses", "D3", "--restore"});
    QCOMPARE(r.code, 0);
    // The last good frame goes out, and the line passed over is named.
    const QByteArray expected = HexFrames({"FF D3 02 00 28 00 FA FD"});
    QCOMPARE(m_pty->readAll(2000, int(expected.size())), expected);
    const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
    // One message for the one line passed over; the good frame is restored without comment.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith("kalden identify: D3: skipped the send log's line \""), qPrintable(r.err));
    QVERIFY2(lines[0].contains("[" + raw + "]"), qPrintable(r.err));
    QVERIFY2(lines[0].endsWith("\": " + reason), qPrintable(r.err));
  }

  void restoreFallsBackToTheDefaultsPastEveryBadLine() {
    QCOMPARE(m_home->run({"send", "--port", "COM5", "--frame", "FF D3 07 FF FF 00 FF FD"}).code, 0);
    m_pty->readAll(1000, 8);
    const auto r = m_home->run({"identify", "--port", "COM5", "--addresses", "D3", "--restore"});
    QCOMPARE(r.code, 0);
    // With no usable line for D3, the default of 50 places (32) goes out.
    const QByteArray expected = HexFrames({"FF D3 02 00 32 00 FA FD"});
    QCOMPARE(m_pty->readAll(2000, int(expected.size())), expected);
    QCOMPARE(r.err.count("skipped the send log's line"), 1);
  }

  void logPrintsTheLines() {
    for (int p = 1; p <= 3; ++p)
      QCOMPARE(m_home->run({"send", "--port", "COM5", "--places", QString::number(p)}).code, 0);
    const auto all = m_home->run({"log"});
    QCOMPARE(all.code, 0);
    QCOMPARE(all.out.split('\n', Qt::SkipEmptyParts).size(), 3);
    const auto tail = m_home->run({"log", "--tail", "1"});
    QCOMPARE(tail.out.split('\n', Qt::SkipEmptyParts).size(), 1);
    // The last of the three sends had 3 places, so --tail counts from the newest line.
    QVERIFY(tail.out.contains("[FF D0 02 00 03 00 FA FD] 8/8 sent"));
  }

  void anUnwritableLogWarnsOnceAndSendsAnyway() {
    // A file in the way stops root as well, which folder permissions would not.
    QFile blocker(m_home->statePath() + "/kalden");
    QVERIFY(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    const auto r = m_home->run(
        {"send", "--port", "COM5", "--frame", "FF D1 02 00 01 00 FA FD", "--frame", "FF D2 02 00 01 00 FA FD"});
    QCOMPARE(r.code, 0);
    QCOMPARE(m_pty->readAll(2000, 16).size(), 16);
    // Two frames could not be logged, yet the warning comes once for the whole run.
    QCOMPARE(r.err.count("cannot write the send log"), 1);
  }
};

// Runs without a display: this main makes a QCoreApplication, which is enough for QProcess. The
// .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSendMany)
#include "tst_sendmany.moc"
