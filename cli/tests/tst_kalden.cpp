// The kalden program as a user runs it: exit codes and messages, the bytes
// and line settings a pseudo-terminal sees, and the virtual board talking
// to the sender over a pseudo-terminal pair.
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/Settings.h"
#include "tests/support/PtyPair.h"
#include "tests/support/ExclusiveHolder.h"
#include "tests/support/OtherUser.h"
#include "tests/support/ThingsInTheWay.h"

using testing::ExclusiveHolder;
using testing::OtherUser;
using testing::PtyPair;

namespace {

struct Run {
  int code = -1;
  QString out;
  QString err;
};

QString unavailable(const QString& name) {
  return QStringLiteral("Com Порт ") + name +
         QStringLiteral(" не доступен. Проверьте правильность выбора COM порта!");
}

QByteArray hex(const char* spaced) { return QByteArray::fromHex(QByteArray(spaced).replace(' ', "")); }

QByteArray procFile(qint64 pid, const char* name) {
  QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True while the process sleeps in a poll on one descriptor: the sender's
// wait for room on the line (the rest of a send polls nothing).
bool waitsForRoom(qint64 pid) {
#ifdef SYS_poll
  constexpr long kPoll = SYS_poll;
#else
  constexpr long kPoll = SYS_ppoll;
#endif
  // "NR ARG1 ARG2 ..." for a process blocked in a call, "running" otherwise.
  const QList<QByteArray> fields = procFile(pid, "syscall").simplified().split(' ');
  bool ok = false;
  return fields.size() > 2 && fields[0].toLong(&ok) == kPoll && ok && fields[2] == "0x1";
}

// True once the process has exited (a zombie until it is reaped) or is gone.
bool hasEnded(qint64 pid) {
  const QByteArray stat = procFile(pid, "stat");
  const qsizetype name = stat.lastIndexOf(')');
  return name < 0 || stat.mid(name + 1).trimmed().startsWith('Z');
}

}  // namespace

class TestKalden : public QObject {
  Q_OBJECT

  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", m_config->path());
    return env;
  }

  // Readies the next run as the unprivileged test user: program becomes the
  // copy that user can run and drop the step into that user. The empty text
  // when it can be had, else why not.
  QString becomeOtherUser(std::unique_ptr<OtherUser>& other, QString& program, std::function<void()>& drop) {
    other = std::make_unique<OtherUser>(program);
    if (QString why = other->unreachable({QDir(m_config->path()).filePath("Kalden_Dostrel.ini")}); !why.isEmpty())
      return why;
    program = other->program();
    drop = OtherUser::dropPrivileges();
    return {};
  }

  Run kalden(const QStringList& args, std::function<void()> childSetup = {},
             const QString& program = QStringLiteral(KALDEN_BINARY)) {
    QProcess p;
    p.setProcessEnvironment(environment());
    if (childSetup)
      p.setChildProcessModifier(childSetup);
    p.start(program, args);
    if (!p.waitForFinished(20000)) {
      p.kill();
      p.waitForFinished();
      return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
  }

  bool mapPort(const QString& name, const QString& path) const {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    return PtyPair::MapPort(name, path);
  }

 private slots:
  void init() {
    m_config.reset(new QTemporaryDir);
    // Every name maps to nothing unless a test maps it: no test may probe
    // the machine's own serial devices.
    for (int n = 1; n <= 20; ++n)
      QVERIFY(mapPort(QStringLiteral("COM%1").arg(n), QString()));
    m_pty.reset(new PtyPair);
    if (!m_pty->ok())
      QSKIP("openpty is not available here");
    QVERIFY(mapPort("COM5", m_pty->slavePath()));
  }

  void cleanup() { m_pty.reset(); }

  void helpOnEveryLevel_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("usage");
    QTest::newRow("top") << QStringList{"--help"} << "Usage: kalden COMMAND";
    QTest::newRow("ports") << QStringList{"ports", "--help"} << "Usage: kalden ports";
    QTest::newRow("frame") << QStringList{"frame", "--help"} << "Usage: kalden frame";
    QTest::newRow("send") << QStringList{"send", "-h"} << "Usage: kalden send";
    QTest::newRow("send with a port") << QStringList{"send", "--port", "COM5", "--help"} << "Usage: kalden send";
    QTest::newRow("board") << QStringList{"board", "--help"} << "Usage: kalden board";
  }
  void helpOnEveryLevel() {
    QFETCH(QStringList, args);
    QFETCH(QString, usage);
    const Run r = kalden(args);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith(usage), qPrintable(r.out));
    QVERIFY(r.err.isEmpty());
    QVERIFY(m_pty->readAll(50).isEmpty());  // help only: nothing was sent
  }

  void frameComposesTheFields_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("frame");
    QTest::newRow("defaults") << QStringList{} << "FF D0 02 00 32 00 FA FD";
    QTest::newRow("all fields") << QStringList{"--address", "D3",   "--colour",     "7",
                                               "--places",  "1200", "--brightness", "10"}
                                << "FF D3 07 04 B0 00 0A FD";
    QTest::newRow("russian name") << QStringList{"--colour", "Красный", "--address",    "D9",
                                                 "--places", "0",       "--brightness", "1"}
                                  << "FF D9 01 00 00 00 01 FD";
    QTest::newRow("english name, other spelling")
        << QStringList{"--color", "blue", "--places", "300", "--brightness", "16", "--address", "D5"}
        << "FF D5 04 01 2C 00 10 FD";
    QTest::newRow("ё typed as е") << QStringList{"--colour", "Желтый"} << "FF D0 03 00 32 00 FA FD";
    QTest::newRow("light blue") << QStringList{"--colour", "lightblue"} << "FF D0 06 00 32 00 FA FD";
  }
  void frameComposesTheFields() {
    QFETCH(QStringList, args);
    QFETCH(QString, frame);
    const Run r = kalden(QStringList{"frame"} + args);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, frame + "\n");
  }

  void usageErrorsExitWith2_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");  // part of the first line of stderr
    QTest::newRow("no command") << QStringList{} << "no command";
    QTest::newRow("unknown command") << QStringList{"blink"} << "unknown command \"blink\"";
    QTest::newRow("unknown option") << QStringList{"frame", "--speed", "3"} << "speed";
    QTest::newRow("places 1201") << QStringList{"frame", "--places", "1201"}
                                 << "invalid number of places \"1201\"";
    QTest::newRow("places negative") << QStringList{"frame", "--places", "-1"} << "invalid number of places";
    QTest::newRow("places not a number") << QStringList{"frame", "--places", "5x"} << "invalid number of places";
    QTest::newRow("brightness 0") << QStringList{"frame", "--brightness", "0"} << "invalid brightness \"0\"";
    QTest::newRow("brightness 251") << QStringList{"frame", "--brightness", "251"} << "invalid brightness";
    QTest::newRow("colour 8") << QStringList{"frame", "--colour", "8"} << "invalid colour \"8\"";
    QTest::newRow("colour name") << QStringList{"frame", "--colour", "orange"} << "invalid colour";
    QTest::newRow("address DA") << QStringList{"frame", "--address", "DA"} << "invalid address \"DA\"";
    // One rule for board names: D0 to D9 as written, in every command.
    QTest::newRow("frame, address in lower case")
        << QStringList{"frame", "--address", "d1"} << "invalid address \"d1\": use D0 to D9";
    QTest::newRow("send, address in lower case")
        << QStringList{"send", "--port", "COM5", "--address", "d1"} << "invalid address \"d1\": use D0 to D9";
    QTest::newRow("serve, address in lower case")
        << QStringList{"serve", "--port", "COM5", "--address", "d3"} << "invalid address \"d3\": use D0 to D9";
    QTest::newRow("board, address in lower case")
        << QStringList{"board", "--pty", "--address", "d3"} << "invalid address \"d3\": use D0 to D9";
    QTest::newRow("identify, addresses in lower case")
        << QStringList{"identify", "--port", "COM5", "--addresses", "d0-d9"} << "invalid addresses \"d0-d9\"";
    QTest::newRow("stray argument") << QStringList{"ports", "COM3"} << "unexpected argument";
    QTest::newRow("send without port") << QStringList{"send"} << "--port";
    QTest::newRow("no --help-all") << QStringList{"send", "--port", "COM5", "--help-all"} << "help-all";
    QTest::newRow("send with frame and fields")
        << QStringList{"send", "--port", "COM5", "--frame", "FF", "--places", "3"} << "not both";
    QTest::newRow("send with a bad field")
        << QStringList{"send", "--port", "COM5", "--places", "2000"} << "invalid number of places";
    QTest::newRow("send with port and device")
        << QStringList{"send", "--port", "COM5", "--device", "/dev/null"} << "either --port COMn or --device PATH";
    QTest::newRow("send with an empty device") << QStringList{"send", "--device", ""} << "--device needs a path";
    QTest::newRow("board without a line") << QStringList{"board"} << "--port COMn, --device PATH or --pty";
    QTest::newRow("board with both") << QStringList{"board", "--pty", "--port", "COM5"}
                                     << "--port COMn, --device PATH or --pty";
    QTest::newRow("board with port and device") << QStringList{"board", "--device", "/dev/null", "--port", "COM5"}
                                                << "--port COMn, --device PATH or --pty";
    QTest::newRow("board bad address") << QStringList{"board", "--pty", "--address", "E1"} << "invalid address";
  }
  void usageErrorsExitWith2() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = kalden(args);
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.section('\n', 0, 0).contains(message), qPrintable(r.err));
    QVERIFY(r.err.contains("--help"));
    QVERIFY(m_pty->readAll(50).isEmpty());  // nothing went out on a usage error
  }

  void sendWritesTheFrameAt2400_8N1_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<bool>("byDevice");  // --device with the pseudo-terminal's path, nothing mapped
    QTest::newRow("defaults") << QStringList{} << hex("FF D0 02 00 32 00 FA FD") << false;
    QTest::newRow("by device path") << QStringList{} << hex("FF D0 02 00 32 00 FA FD") << true;
    QTest::newRow("fields") << QStringList{"--address", "D3",   "--colour",     "Белый",
                                           "--places",  "1200", "--brightness", "10"}
                            << hex("FF D3 07 04 B0 00 0A FD") << false;
    QTest::newRow("frame text") << QStringList{"--frame", "FF D5 04 01 2C 00 10 FD"}
                                << hex("FF D5 04 01 2C 00 10 FD") << false;
    QTest::newRow("frame text of 9 bytes")
        << QStringList{"--frame", "FF D0 02 00 32 00 FA FD 7"} << hex("FF D0 02 00 32 00 FA FD 07") << false;
    QTest::newRow("other separators") << QStringList{"--frame", "FF-D0+02"} << hex("FF D0 02") << false;
  }
  void sendWritesTheFrameAt2400_8N1() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, wire);
    QFETCH(bool, byDevice);
    // A terminal left at other settings by an earlier program.
    termios t = m_pty->slaveSettings();
    cfsetospeed(&t, B9600);
    cfsetispeed(&t, B9600);
    t.c_lflag |= ICANON | ECHO;
    t.c_oflag |= OPOST | ONLCR;
    QCOMPARE(::tcsetattr(m_pty->master(), TCSANOW, &t), 0);

    if (byDevice)
      QVERIFY(mapPort("COM5", QString()));  // a one-off send needs no mapping
    const QStringList target = byDevice ? QStringList{"--device", m_pty->slavePath()}
                                        : QStringList{"--port", "COM5"};
    const Run r = kalden(QStringList{"send"} + target + args);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QString());
    QCOMPARE(m_pty->readAll(1000, int(wire.size())), wire);
    const termios after = m_pty->slaveSettings();
    QCOMPARE(cfgetospeed(&after), speed_t(B2400));
    QCOMPARE(uint(after.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS)), uint(CS8));
    QCOMPARE(uint(after.c_lflag & (ICANON | ECHO)), 0u);
    QCOMPARE(uint(after.c_oflag & OPOST), 0u);
  }

  // Run from a service or a script with its standard streams closed: no
  // file kalden opens (the port, the send log) takes a free standard
  // descriptor, so none of its messages goes to the board or into the log.
  void closedStandardStreamsReachNoFile_data() {
    QTest::addColumn<QList<int>>("closed");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("logged");  // the end of the send log's one line
    const QStringList unconvertible{"--frame", "FF d5 02"};
    const QByteArray frame = hex("FF D0 02 00 32 00 FA FD");
    QTest::newRow("sent, output and error closed")
        << QList<int>{1, 2} << QStringList{} << 0 << frame << QByteArray("8/8 sent");
    QTest::newRow("sent, all three closed")
        << QList<int>{0, 1, 2} << QStringList{} << 0 << frame << QByteArray("8/8 sent");
    QTest::newRow("not sent, output closed")
        << QList<int>{1} << unconvertible << 3 << QByteArray() << QByteArray("frame text does not convert");
    QTest::newRow("not sent, output and error closed")
        << QList<int>{1, 2} << unconvertible << 3 << QByteArray() << QByteArray("frame text does not convert");
    QTest::newRow("not sent, all three closed")
        << QList<int>{0, 1, 2} << unconvertible << 3 << QByteArray() << QByteArray("frame text does not convert");
  }
  void closedStandardStreamsReachNoFile() {
    QFETCH(QList<int>, closed);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, logged);
    QTemporaryDir state;
    QVERIFY(state.isValid());
    QProcess p;
    QProcessEnvironment env = environment();
    env.insert("XDG_STATE_HOME", state.path());
    p.setProcessEnvironment(env);
    p.setChildProcessModifier([closed] {
      for (int fd : closed)
        ::close(fd);
    });
    p.start(KALDEN_BINARY, QStringList{"send", "--port", "COM5"} + args);
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), code);
    QCOMPARE(m_pty->readAll(300, 64), wire);
    QFile log(state.filePath("kalden/send.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    QCOMPARE(lines.size(), 2);  // one line and its end
    QVERIFY2(lines.front().endsWith(logged), lines.front().constData());
  }

  void sendFailuresExitWithTheirCodeAndMessage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("mapping");  // for COM7; "-" leaves it unmapped; "@" elsewhere stands for it
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("firstLine");  // exact
    QTest::addColumn<QString>("cause");      // part of the second line
    QTest::newRow("mapped to a missing device") << QStringList{"--port", "COM7"} << "/nonexistent/ttyKalden" << 1
                                                << unavailable("COM7") << "no such device";
    QTest::newRow("mapped to nothing") << QStringList{"--port", "COM7"} << "" << 1 << unavailable("COM7")
                                       << "has no device";
    QTest::newRow("not a port name") << QStringList{"--port", "com5"} << "-" << 1 << unavailable("com5")
                                     << "not a port name";
    QTest::newRow("beyond the built-in table") << QStringList{"--port", "COM21"} << "-" << 1
                                               << unavailable("COM21") << "only COM1 to COM20 have built-in ones";
    QTest::newRow("a device node nothing answers behind") << QStringList{"--port", "COM7"} << "locked pty" << 1
                                                          << unavailable("COM7") << "but no device answers there";
    // Only a serial line is a port: anything else fails as a missing port
    // does, without being opened (the links lead to what must never be
    // written: the null device, the user's own terminal, a new pty).
    QTest::newRow("regular file") << QStringList{"--port", "COM7"} << "file" << 1 << unavailable("COM7")
                                  << "COM7 maps to @: not a character device";
    for (const char* device : {"/dev/null", "/dev/zero", "/dev/ptmx", "/dev/tty"})
      QTest::addRow("link to %s", device) << QStringList{"--port", "COM7"} << QString("link:") + device << 1
                                          << unavailable("COM7") << "COM7 maps to @: not a serial line";
    // A device path in place of a port name meets the same checks.
    QTest::newRow("device: missing") << QStringList{"--device", "@"} << "/nonexistent/ttyKalden" << 1
                                     << unavailable("@") << "no such device: @ does not exist";
    QTest::newRow("device: nothing answers") << QStringList{"--device", "@"} << "locked pty" << 1
                                             << unavailable("@") << "no such device: nothing answers at @";
    QTest::newRow("device: regular file") << QStringList{"--device", "@"} << "file" << 1 << unavailable("@")
                                          << "kalden: no such device: @: not a character device";
    QTest::newRow("device: FIFO") << QStringList{"--device", "@"} << "fifo" << 1 << unavailable("@")
                                  << "kalden: no such device: @: not a character device";
    QTest::newRow("device: link to /dev/tty")
        << QStringList{"--device", "@"} << "link:/dev/tty" << 1 << unavailable("@")
        << "kalden: no such device: @: not a serial line";
    QTest::newRow("lower-case digit") << QStringList{"--port", "COM5", "--frame", "FF d5 02"} << "-" << 3
                                      << "COM5 Данные не отправлены"
                                      << "kalden: the frame text cannot be converted: piece \"d5\" at offset 3 is "
                                         "not upper-case hexadecimal";
    QTest::newRow("empty frame text") << QStringList{"--port", "COM5", "--frame", ""} << "-" << 3
                                      << "COM5 Данные не отправлены"
                                      << "kalden: the frame text is empty: nothing to send";
    QStringList many;
    for (int i = 0; i < 256; ++i)
      many << "AA";
    QTest::newRow("256 pieces") << QStringList{"--port", "COM5", "--frame", many.join(' ')} << "-" << 3
                                << "COM5 Данные не отправлены"
                                << "kalden: the frame text cannot be converted: the frame text gives more than "
                                   "255 bytes";
  }
  void sendFailuresExitWithTheirCodeAndMessage() {
    QFETCH(QStringList, args);
    QFETCH(QString, mapping);
    QFETCH(int, code);
    QFETCH(QString, firstLine);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    // A pseudo-terminal whose slave was never unlocked opens with EIO, as
    // a legacy UART node without a chip does.
    const int locked = mapping == "locked pty" ? ::posix_openpt(O_RDWR | O_NOCTTY) : -1;
    const auto closeLocked = qScopeGuard([locked] {
      if (locked >= 0)
        ::close(locked);
    });
    if (mapping == "locked pty") {
      QVERIFY(locked >= 0 && ::grantpt(locked) == 0);
      mapping = QString::fromLocal8Bit(::ptsname(locked));
    }
    if (mapping == "file") {
      QFile f(dir.filePath("not-a-port"));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("keep");
      mapping = f.fileName();
    }
    if (mapping == "fifo") {
      mapping = dir.filePath("fifo");
      QCOMPARE(::mkfifo(QFile::encodeName(mapping).constData(), 0600), 0);
    }
    if (mapping.startsWith("link:")) {
      const QString target = mapping.mid(5);
      mapping = dir.filePath("ttyUSB0");  // named like a port, it still is not one
      QVERIFY(QFile::link(target, mapping));
    }
    if (mapping != "-")
      QVERIFY(mapPort("COM7", mapping));
    args.replaceInStrings(QRegularExpression("^@$"), mapping);
    firstLine.replace('@', mapping);
    cause.replace('@', mapping);
    const Run r = kalden(QStringList{"send"} + args);
    QCOMPARE(r.code, code);
    const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(!lines.isEmpty(), "a message on standard error");
    // The window's boxes word for word: for a port it cannot open, the
    // open's own and then the send's; then the cause in English.
    QCOMPARE(lines[0], firstLine);
    int causeAt = 1;
    if (code == 1) {
      QCOMPARE(lines.value(1), args[1] + " Порт не доступен");
      causeAt = 2;
    }
    QCOMPARE(lines.size(), causeAt + 1);
    QVERIFY2(lines[causeAt].startsWith("kalden: ") && lines[causeAt].contains(cause), qPrintable(lines[causeAt]));
    // For a counting system's log, the cause alone.
    const Run quiet = kalden(QStringList{"send", "--cause-only"} + args);
    QCOMPARE(quiet.code, code);
    QCOMPARE(quiet.err, lines[causeAt] + "\n");
    QVERIFY(m_pty->readAll(50).isEmpty());
    if (mapping.endsWith("not-a-port")) {
      QFile f(mapping);
      QVERIFY(f.open(QIODevice::ReadOnly));
      QCOMPARE(f.readAll(), QByteArray("keep"));
    }
  }

  void aPortHeldByAnotherProcessNamesIt_data() {
    QTest::addColumn<bool>("byDevice");
    QTest::newRow("port name") << false;
    QTest::newRow("device path") << true;
  }
  void aPortHeldByAnotherProcessNamesIt() {
    QFETCH(bool, byDevice);
    const QStringList target = byDevice ? QStringList{"--device", m_pty->slavePath()}
                                        : QStringList{"--port", "COM5"};
    const int fd = ::open(QFile::encodeName(m_pty->slavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const Run r = kalden(QStringList{"send"} + target);
    ::close(fd);
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.section('\n', 0, 0), unavailable(byDevice ? m_pty->slavePath() : "COM5"));
    QCOMPARE(r.err.section('\n', 1, 1), (byDevice ? m_pty->slavePath() : "COM5") + " Порт не доступен");
    QCOMPARE(r.err.section('\n', 2, 2),
             QString("kalden: %1 is held by another process (pid %2)").arg(m_pty->slavePath()).arg(::getpid()));
    // Released: the next send goes through.
    QCOMPARE(kalden(QStringList{"send"} + target).code, 0);
    QCOMPARE(m_pty->readAll(1000, 16).size(), 8 + 0);
  }

  // A program that reserves its line with TIOCEXCL alone (no flock, no
  // lock file) holds it against every sender, root included, and keeps
  // its reservation after our attempt.
  void aTerminalHeldByTiocexclIsInUse_data() {
    QTest::addColumn<bool>("asOtherUser");
    QTest::newRow("as this user") << false;
    QTest::newRow("as an unprivileged user") << true;
  }
  void aTerminalHeldByTiocexclIsInUse() {
    QFETCH(bool, asOtherUser);
    const QByteArray device = QFile::encodeName(m_pty->slavePath());
    QString program = QStringLiteral(KALDEN_BINARY);
    std::function<void()> drop;
    std::unique_ptr<OtherUser> other;
    if (asOtherUser) {
      if (::geteuid() != 0)
        QSKIP("the suite runs unprivileged already: the other row is this case");
      // nobody may open the line, and read the port map, so that only the
      // reservation stands in its way.
      QVERIFY(::chmod(QFile::encodeName(m_config->path()).constData(), 0755) == 0);
      QCOMPARE(::chmod(device.constData(), 0666), 0);
      if (const QString why = becomeOtherUser(other, program, drop); !why.isEmpty())
        QSKIP(qPrintable(why));
    }
    // The other program runs apart from the line's far end, this process.
    ExclusiveHolder holder(device, m_pty->master());
    QVERIFY(holder.holds());

    const Run r = kalden({"send", "--port", "COM5"}, drop, program);
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.section('\n', 0, 0), unavailable("COM5"));
    QVERIFY2(r.err.contains(QString("kalden: %1 is held by another process").arg(m_pty->slavePath())),
             qPrintable(r.err));
    QVERIFY2(holder.stillExclusive(), "the holder's reservation was taken away");
    QVERIFY(m_pty->readAll(100).isEmpty());
  }

  // A holder killed with SIGKILL leaves TIOCEXCL on a pseudo-terminal while
  // its other side stays open, and no process holds the line: a far end
  // that keeps the slave open as well, as the virtual board does, holds
  // nothing. Root clears the left flag and sends; anyone else is told
  // exactly that, with what helps, and the line is not taken to be held by
  // someone.
  void aReservationLeftByAnEndedProgram_data() {
    QTest::addColumn<bool>("asOtherUser");
    QTest::addColumn<bool>("farEndHasTheSlave");
    QTest::newRow("as this user") << false << false;
    QTest::newRow("as this user, the far end keeping the slave open") << false << true;
    QTest::newRow("as an unprivileged user") << true << false;
  }
  void aReservationLeftByAnEndedProgram() {
    QFETCH(bool, asOtherUser);
    QFETCH(bool, farEndHasTheSlave);
    if (farEndHasTheSlave) {
      m_pty = std::make_unique<PtyPair>(PtyPair::Slave::KeptOpen);
      QVERIFY(m_pty->ok());
      QVERIFY(mapPort("COM5", m_pty->slavePath()));
    }
    const QByteArray device = QFile::encodeName(m_pty->slavePath());
    QString program = QStringLiteral(KALDEN_BINARY);
    std::function<void()> drop;
    std::unique_ptr<OtherUser> other;
    if (asOtherUser) {
      if (::geteuid() != 0)
        QSKIP("the suite runs unprivileged already: the other row is this case");
      // The line is that user's own, as a board they started would be.
      QVERIFY(::chmod(QFile::encodeName(m_config->path()).constData(), 0755) == 0);
      QCOMPARE(::chown(device.constData(), OtherUser::kUid, OtherUser::kGid), 0);
      if (const QString why = becomeOtherUser(other, program, drop); !why.isEmpty())
        QSKIP(qPrintable(why));
    }
    QVERIFY(testing::LeaveExclusiveByAKilledProgram(device));

    const Run r = kalden({"send", "--port", "COM5"}, drop, program);
    if (::geteuid() == 0 && !asOtherUser) {
      QCOMPARE(r.code, 0);
      QCOMPARE(m_pty->readAll(1000, 8), hex("FF D0 02 00 32 00 FA FD"));
      // Our own flag went with our close: the next sender is not refused.
      QCOMPARE(kalden({"send", "--port", "COM5"}, drop, program).code, 0);
      return;
    }
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.section('\n', 0, 0), unavailable("COM5"));
    QVERIFY2(
        r.err.contains(QString("kalden: %1 was left exclusive by a program that has ended; no process holds it")
                           .arg(m_pty->slavePath())) &&
            r.err.contains("as root clears it"),
        qPrintable(r.err));
    QVERIFY(m_pty->readAll(100).isEmpty());
  }

  // A request to end during a send (the largest takes 2.4 s) releases the
  // port before the program ends, with the status a shell expects: the
  // next send must not find it held.
  void aSignalDuringASendReleasesThePort_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
  }
  void aSignalDuringASendReleasesThePort() {
    QFETCH(int, signalNumber);
    // Output stopped, so the sender waits with the line reserved.
    const QByteArray device = QFile::encodeName(m_pty->slavePath());
    const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    QCOMPARE(::tcflow(fd, TCOOFF), 0);
    QStringList frame;
    for (int i = 0; i < 255; ++i)
      frame << "AA";
    QProcess sender;
    sender.setProcessEnvironment(environment());
    sender.start(QStringLiteral(KALDEN_BINARY), {"send", "--port", "COM5", "--frame", frame.join(' ')});
    QVERIFY(sender.waitForStarted(5000));
    int exclusive = 0;
    const QDeadlineTimer started(5000);
    while ((::ioctl(fd, TIOCGEXCL, &exclusive) != 0 || !exclusive) && !started.hasExpired())
      QThread::usleep(500);
    QVERIFY2(exclusive, "the sender did not reserve the line");
    ::kill(pid_t(sender.processId()), signalNumber);
    QVERIFY(sender.waitForFinished(5000));
    QCOMPARE(sender.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sender.exitCode(), 128 + signalNumber);
    const QString err = QString::fromUtf8(sender.readAllStandardError());
    QVERIFY2(err.contains("; the port was released"), qPrintable(err));
    // Released: the flag is off, nobody holds an flock, and nothing of the
    // frame is left to go out once the line runs again.
    QCOMPARE(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
    QVERIFY(!exclusive);
    QVERIFY(m_pty->slaveIsFree());
    QCOMPARE(::tcflow(fd, TCOON), 0);
    QVERIFY(m_pty->readAll(200).isEmpty());
  }

  void aLineThatTakesNothingEndsTheSendWithin3() {
    // Another holder of the line has stopped its output, as an XOFF would.
    const int fd = ::open(QFile::encodeName(m_pty->slavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    QCOMPARE(::tcflow(fd, TCOOFF), 0);
    QElapsedTimer clock;
    clock.start();
    const Run r = kalden({"send", "--port", "COM5"});
    const qint64 elapsed = clock.elapsed();
    ::tcflow(fd, TCOON);
    ::close(fd);
    QCOMPARE(r.code, 3);
    QCOMPARE(r.err.section('\n', 0, 0), QString("COM5 Данные не отправлены"));
    QVERIFY2(r.err.section('\n', 1, 1).startsWith("kalden: only 0 of 8 bytes were sent: ") &&
                 r.err.section('\n', 1, 1).contains("did not send the bytes in time"),
             qPrintable(r.err));
    QVERIFY2(elapsed < 5000, "a stuck line must not hold the sender");
    QVERIFY(m_pty->readAll(100).isEmpty());
  }

  void aLineThatGoesAwayMidWriteEndsTheSendWith3() {
    // Output stopped, so the sender is still waiting to write when the
    // other end of the line goes away, as when an adapter is pulled.
    const int fd = ::open(QFile::encodeName(m_pty->slavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    QCOMPARE(::tcflow(fd, TCOOFF), 0);
    // A whole buffer: the sender then waits up to 2.4 s for room rather
    // than the 136 ms of one frame, time enough for this side to pull the
    // line on a loaded machine.
    const QString frame = QStringList(255, QStringLiteral("AA")).join(' ');
    QProcess sender;
    sender.setProcessEnvironment(environment());
    sender.start(QStringLiteral(KALDEN_BINARY), {"send", "--port", "COM5", "--frame", frame});
    QVERIFY(sender.waitForStarted(5000));
    // Pulled while the sender sits in its wait for room on the line it has
    // reserved (TIOCEXCL), not while it is still configuring the line (that
    // would fail the open instead).
    auto reservedAndWaiting = [&] {
      int exclusive = 0;
      return ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive && waitsForRoom(sender.processId());
    };
    const QDeadlineTimer started(20000);
    bool waiting = false;
    while (!(waiting = reservedAndWaiting()) && !started.hasExpired() && !hasEnded(sender.processId()))
      QThread::usleep(200);
    if (!waiting && !QFile(QStringLiteral("/proc/%1/syscall").arg(sender.processId())).open(QIODevice::ReadOnly))
      QSKIP("cannot see where the sender waits: /proc/PID/syscall is not readable here");
    QVERIFY2(waiting, "the sender never waited for room on the stopped line");
    m_pty->closeMaster();
    QVERIFY2(sender.waitForFinished(20000), "a line that goes away must not hold the sender");
    QCOMPARE(sender.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sender.exitCode(), 3);
    const QStringList lines = QString::fromUtf8(sender.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString("COM5 Данные не отправлены"));
    QVERIFY2(lines[1].startsWith("kalden: only 0 of 255 bytes were sent: ") &&
                 lines[1].contains("went away during the write"),
             qPrintable(lines[1]));
  }

  void permissionDeniedSaysWhatHelps_data() {
    QTest::addColumn<QString>("groupName");  // the device's group; empty: leave it
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("joinTheGroup");  // whether the advice is to join it
    QTest::newRow("group may read and write") << "dialout" << 0660 << true;
    QTest::newRow("only the owner may") << "dialout" << 0600 << false;
    QTest::newRow("group may only write, as on a terminal") << "" << 0620 << false;
    QTest::newRow("root's group") << "root" << 0660 << false;
  }
  void permissionDeniedSaysWhatHelps() {
    QFETCH(QString, groupName);
    QFETCH(int, mode);
    QFETCH(bool, joinTheGroup);
    const QByteArray device = QFile::encodeName(m_pty->slavePath());
    std::function<void()> asOtherUser;
    QString program = QStringLiteral(KALDEN_BINARY);
    std::unique_ptr<OtherUser> other;
    if (::geteuid() == 0) {
      // Root opens anything: run the sender as nobody, who may read the
      // settings but is neither the owner nor in the device's group.
      QVERIFY(::chmod(QFile::encodeName(m_config->path()).constData(), 0755) == 0);
      if (const QString why = becomeOtherUser(other, program, asOtherUser); !why.isEmpty())
        QSKIP(qPrintable(why));
      if (!groupName.isEmpty()) {
        const group* g = ::getgrnam(groupName.toLocal8Bit().constData());
        if (!g)
          QSKIP("no such group here");
        QCOMPARE(::chown(device.constData(), 0, g->gr_gid), 0);
      }
      QCOMPARE(::chmod(device.constData(), mode_t(mode)), 0);
    } else {
      // What the advice says turns on the device's group, which only root
      // can change; these rows need a group the test user cannot give it.
      if (joinTheGroup || groupName == "root")
        QSKIP("only root can give the device to a group that the test user is not in");
      QCOMPARE(::chmod(device.constData(), 0), 0);
    }
    struct stat st {};
    QCOMPARE(::stat(device.constData(), &st), 0);
    const group* g = ::getgrgid(st.st_gid);
    QVERIFY(g);
    const QString group = QString::fromLocal8Bit(g->gr_name);

    const Run r = kalden({"send", "--port", "COM5"}, asOtherUser, program);
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.section('\n', 0, 0), unavailable("COM5"));
    QCOMPARE(r.err.section('\n', 1, 1), QString("COM5 Порт не доступен"));
    const QString cause = r.err.section('\n', 2, 2);
    QVERIFY2(cause.startsWith(QString("kalden: permission denied on %1 (group %2").arg(m_pty->slavePath(), group)),
             qPrintable(cause));
    QCOMPARE(cause.contains(QString("usermod -aG %1 ").arg(group)), joinTheGroup);
    QVERIFY2(cause.contains("usermod") || cause.contains("administrator"), qPrintable(cause));
    // Root's group may read and write: that it is root's group is the point.
    if (groupName == "root")
      QVERIFY2(cause.contains("joining group root is not the way") && !cause.contains("may not read and write"),
               qPrintable(cause));
  }

  void portsListsThePresentOnesInOrder() {
    PtyPair second;
    QVERIFY(mapPort("COM12", second.slavePath()));
    QVERIFY(mapPort("COM3", m_pty->slavePath()));
    QVERIFY(mapPort("COM5", QString()));
    Run r = kalden({"ports"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QString("COM3\nCOM12\n"));

    r = kalden({"ports", "--verbose"});
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 21);
    QVERIFY(lines[0].contains(m_config->path()));
    const QRegularExpression com3(QString("^COM3 +%1 +\\[Ports\\] +present; you may open it$")
                                      .arg(QRegularExpression::escape(m_pty->slavePath())));
    QVERIFY2(com3.match(lines[3]).hasMatch(), qPrintable(lines[3]));
    QVERIFY2(lines[5].startsWith("COM5") && lines[5].endsWith("absent: no device (empty entry)"),
             qPrintable(lines[5]));
  }

  // Each present port says whether this user may open it, and if not, the
  // same cause and help that a send to it would give.
  void portsSaysWhetherThisUserMayOpenIt_data() {
    QTest::addColumn<bool>("asOtherUser");
    QTest::addColumn<QString>("groupName");  // empty: the terminal's own
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("mayOpen");
    QTest::newRow("this user, only the owner may") << false << "" << 0600 << true;
    QTest::newRow("another user, only the owner may") << true << "" << 0600 << false;
    QTest::newRow("another user, the group may") << true << "dialout" << 0660 << false;
    QTest::newRow("another user, everyone may") << true << "" << 0666 << true;
  }
  void portsSaysWhetherThisUserMayOpenIt() {
    QFETCH(bool, asOtherUser);
    QFETCH(QString, groupName);
    QFETCH(int, mode);
    QFETCH(bool, mayOpen);
    const QByteArray device = QFile::encodeName(m_pty->slavePath());
    QString program = QStringLiteral(KALDEN_BINARY);
    std::function<void()> drop;
    std::unique_ptr<OtherUser> other;
    if (asOtherUser) {
      if (::geteuid() != 0)
        QSKIP("only root can run the program as another user");
      QVERIFY(::chmod(QFile::encodeName(m_config->path()).constData(), 0755) == 0);
      if (const QString why = becomeOtherUser(other, program, drop); !why.isEmpty())
        QSKIP(qPrintable(why));
      if (!groupName.isEmpty()) {
        const group* g = ::getgrnam(groupName.toLocal8Bit().constData());
        if (!g)
          QSKIP("no such group here");
        QCOMPARE(::chown(device.constData(), 0, g->gr_gid), 0);
      }
    }
    QCOMPARE(::chmod(device.constData(), mode_t(mode)), 0);

    const Run r = kalden({"ports", "--verbose"}, drop, program);
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 5);
    const QString com5 = lines[5];
    QVERIFY2(com5.startsWith("COM5") && com5.contains(" present"), qPrintable(com5));
    if (mayOpen) {
      QVERIFY2(com5.endsWith("present; you may open it"), qPrintable(com5));
      return;
    }
    // A send says the same, as the window's details do.
    const Run send = kalden({"send", "--port", "COM5"}, drop, program);
    QCOMPARE(send.code, 1);
    const QString cause = send.err.section('\n', 2, 2);
    QVERIFY2(cause.startsWith("kalden: permission denied on "), qPrintable(cause));
    QCOMPARE(com5.section("; you may not open it: ", 1), cause.mid(QStringLiteral("kalden: ").size()));
    QVERIFY2(com5.contains(groupName.isEmpty() ? QString("mode 0600") : QString("usermod -aG %1 ").arg(groupName)),
             qPrintable(com5));
  }

  // Output that does not reach its file is a failure, not a silent success.
  void outputThatCannotBeWrittenFails_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("sink");  // "file size limit", or "full device" (a full node made here, root only)
    const QList<QStringList> commands{
        {"frame"}, {"ports"}, {"ports", "--verbose"}, {"--help"}, {"send", "--help"}};
    for (const char* sink : {"file size limit", "full device"}) {
      for (const QStringList& args : commands)
        QTest::addRow("%s: %s", qPrintable(args.join(' ')), sink) << args << QString(sink);
    }
  }
  void outputThatCannotBeWrittenFails() {
    QFETCH(QStringList, args);
    QFETCH(QString, sink);
    QVERIFY(mapPort("COM3", m_pty->slavePath()));  // so that "ports" has a line to write
    const QString target = m_config->filePath("out");
    std::function<void()> limit;
    if (sink == "full device") {
      if (::geteuid() != 0)
        QSKIP("only root can make a device node like /dev/full; the file size limit rows cover the rest");
      QCOMPARE(::mknod(QFile::encodeName(target).constData(), S_IFCHR | 0666, makedev(1, 7)), 0);
    } else {
      // A file that may not grow: the write fails with EFBIG.
      limit = [] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
      };
    }
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setStandardOutputFile(target);
    if (limit)
      p.setChildProcessModifier(limit);
    p.start(QStringLiteral(KALDEN_BINARY), args);
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.startsWith("kalden: cannot write to standard output"), qPrintable(err));
  }

  // The user's port map file is edited line by line: the user's comments,
  // order and other names stay as written.
  void portsMapEditsOnlyItsLine() {
    const QString file = m_config->filePath("kalden/ports.ini");
    Run r = kalden({"ports", "map", "COM7", m_pty->slavePath()});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QString());
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), ("[Ports]\nCOM7=" + m_pty->slavePath() + "\n").toUtf8());
    f.close();

    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("# adapters on this van\n[Ports]\nCOM9 = ttyUSB1   \n; the counter\nCOM7=ttyUSB0\nCOM1=\n");
    f.close();
    QCOMPARE(kalden({"ports", "map", "COM7", m_pty->slavePath()}).code, 0);
    QCOMPARE(kalden({"ports", "unmap", "COM1"}).code, 0);
    r = kalden({"ports", "map", "COM2", "boardA"});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.startsWith("kalden: note: COM2 maps to /dev/boardA, which is absent now"), qPrintable(r.err));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), ("# adapters on this van\n[Ports]\nCOM9 = ttyUSB1   \n; the counter\nCOM7=" +
                           m_pty->slavePath() + "\nCOM2=boardA\n")
                              .toUtf8());
    f.close();

    // The user's entry wins over the old [Ports] (where COM7 maps to nothing).
    QVERIFY(mapPort("COM7", QString()));
    r = kalden({"ports"});
    QCOMPARE(r.out, QString("COM5\nCOM7\n"));
    r = kalden({"ports", "--verbose"});
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.value(0).startsWith("Port map: " + file + " (ports.ini), /etc/kalden/ports.ini (site)"),
             qPrintable(lines.value(0)));
    QVERIFY2(QRegularExpression(QString("^COM7 +%1 +ports\\.ini +present; you may open it$")
                                    .arg(QRegularExpression::escape(m_pty->slavePath())))
                 .match(lines.value(7))
                 .hasMatch(),
             qPrintable(lines.value(7)));
    QCOMPARE(kalden({"send", "--port", "COM7"}).code, 0);
    QCOMPARE(m_pty->readAll(1000, 8).size(), 8);
  }

  void portsMapRefusesWhatIsNoPortName_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("lower case") << QStringList{"ports", "map", "com7", "boardA"};
    QTest::newRow("no device") << QStringList{"ports", "map", "COM7"};
    QTest::newRow("unmap without a name") << QStringList{"ports", "unmap"};
    QTest::newRow("leading zero") << QStringList{"ports", "unmap", "COM07"};
  }
  void portsMapRefusesWhatIsNoPortName() {
    QFETCH(QStringList, args);
    const Run r = kalden(args);
    QCOMPARE(r.code, 2);
    QVERIFY(!QFileInfo::exists(m_config->filePath("kalden/ports.ini")));
  }

  // A FIFO where the settings store belongs reads as an empty store at
  // once: listing and sending go on with the user's port map.
  void aFifoForTheSettingsFileHangsNothing() {
    QCOMPARE(kalden({"ports", "map", "COM4", m_pty->slavePath()}).code, 0);
    const QString store = m_config->filePath("Kalden_Dostrel.ini");
    QVERIFY(QFile::remove(store));
    QCOMPARE(::mkfifo(QFile::encodeName(store).constData(), 0600), 0);
    Run r = kalden({"ports"});
    QCOMPARE(r.code, 0);  // -1: it hung and was killed
    QVERIFY(r.out.split('\n').contains("COM4"));
    // The other nineteen names are looked up in the FIFO too: one line.
    QCOMPARE(r.err.split('\n', Qt::SkipEmptyParts),
             QStringList{"kalden: ignoring " + store + ": it is a FIFO, not a regular file"});
    // The user's map names COM4: the send never reaches the store.
    r = kalden({"send", "--port", "COM4"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QString());
    QCOMPARE(m_pty->readAll(1000, 8).size(), 8);
  }

  // Every file a send opens, with something else in its place: the send
  // goes on at once with one line about that file, and nothing is written
  // through the thing. COM5 is mapped both in the user's map and in the old
  // store, so that either may be taken away.
  void aThingInPlaceOfAFileHangsNothing_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    for (const char* file : {"store", "user map", "send log"}) {
      for (const char* kind : testing::ThingKinds)
        QTest::addRow("%s, %s", file, kind) << QString(file) << QString(kind);
    }
  }
  void aThingInPlaceOfAFileHangsNothing() {
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QCOMPARE(kalden({"ports", "map", "COM5", m_pty->slavePath()}).code, 0);
    QTemporaryDir state;
    const QString path = file == "store"      ? m_config->filePath("Kalden_Dostrel.ini")
                         : file == "user map" ? m_config->filePath("kalden/ports.ini")
                                              : state.filePath("kalden/send.log");
    QFile::remove(path);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    if (const QString why = testing::MakeThingAt(kind, path); !why.isEmpty())
      QSKIP(qPrintable(why));
    const QString target = QFileInfo(path).symLinkTarget();

    QProcess p;
    QProcessEnvironment env = environment();
    env.insert("XDG_STATE_HOME", state.path());
    p.setProcessEnvironment(env);
    p.start(KALDEN_BINARY, {"send", "--port", "COM5"});
    const bool ended = p.waitForFinished(10000);
    if (!ended) {
      // A FIFO holds it: show that it answers no signal either, then free it.
      p.terminate();
      p.waitForFinished(1000);
      p.kill();
      p.waitForFinished();
    }
    QVERIFY2(ended, "the send hung");
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(m_pty->readAll(1000, 8), hex("FF D0 02 00 32 00 FA FD"));
    // The user's map names COM5, so a send never reads the store; a listing
    // reads every map file.
    // A map file passed over is told as "ignoring"; a log that cannot be
    // written has a line of its own.
    QStringList lines = err.split('\n', Qt::SkipEmptyParts);
    const QString told = file == "user map" ? "kalden: ignoring " + path + ": " : "kalden: ";
    QVERIFY2(lines.size() == (file == "store" ? 0 : 1) && lines.value(0, told + path).contains(path) &&
                 lines.value(0, told).startsWith(told),
             qPrintable(err));
    // The log's reader, like the lister of the map files, ends at once and
    // passes the thing over with one line.
    QProcess reader;
    reader.setProcessEnvironment(env);
    reader.start(KALDEN_BINARY, file == "send log" ? QStringList{"log"} : QStringList{"ports", "--verbose"});
    const bool readerEnded = reader.waitForFinished(10000);
    if (!readerEnded) {
      reader.kill();
      reader.waitForFinished();
    }
    QVERIFY2(readerEnded, "the reader hung");
    QCOMPARE(reader.exitCode(), 0);
    const QString readerErr = QString::fromUtf8(reader.readAllStandardError());
    lines = readerErr.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() == 1 && lines[0].startsWith("kalden: ignoring " + path + ": "), qPrintable(readerErr));
    // Nothing made or changed where a link leads.
    if (kind == "dangling")
      QVERIFY(!QFileInfo::exists(target));
    if (kind == "fifo link")
      QVERIFY(QFileInfo(target).isReadable() && !QFileInfo(target).isFile());
  }

  // A port map of 200,000 sections (2 MiB) is past the read limit: listing
  // ends at once with one line about it, and a change leaves it as it is.
  void aPortMapOverTheLimitIsPassedOverAndKept() {
    const QString file = m_config->filePath("kalden/ports.ini");
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QByteArray big;
    for (int i = 0; i < 200000; ++i)
      big += "[S" + QByteArray::number(i) + "]\n";
    big += "[Ports]\nCOM5=boardU9\n";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(big);
    f.close();
    Run r = kalden({"ports", "--verbose"});
    QCOMPARE(r.code, 0);  // -1: it took longer than 20 s
    QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() == 1 && lines[0].contains(file) && lines[0].contains("larger than 1 MiB"),
             qPrintable(r.err));
    // The old store's COM5 counts, as if the file were not there.
    QVERIFY2(r.out.contains(m_pty->slavePath()), qPrintable(r.out));
    r = kalden({"ports", "map", "COM7", "boardU3"});
    QCOMPARE(r.code, 1);
    lines = r.err.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() == 1 && lines[0].contains(file) && lines[0].contains("left as it is"),
             qPrintable(r.err));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), big);
  }

  // Root, run with HOME set to a user's home, follows no link of that user
  // and writes no file of theirs when it saves the user's port map.
  void rootLeavesAnotherUsersPortMapAlone_data() {
    QTest::addColumn<bool>("link");
    QTest::newRow("the user's link to root's file") << true;
    QTest::newRow("the user's own file") << false;
  }
  void rootLeavesAnotherUsersPortMapAlone() {
    QFETCH(bool, link);
    if (::geteuid() != 0)
      QSKIP("only root can show this");
    QTemporaryDir home, secret;
    const QString file = home.filePath(".config/kalden/ports.ini");
    const QString rootFile = secret.filePath("root-only");
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    const QByteArray rootText = "root's own\n", userText = "[Ports]\nCOM1=boardS0\n";
    QFile f(link ? rootFile : file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(link ? rootText : userText);
    f.close();
    QVERIFY(::chmod(QFile::encodeName(f.fileName()).constData(), 0600) == 0);
    if (link)
      QVERIFY(QFile::link(rootFile, file));
    for (const QString& path : {home.path(), home.filePath(".config"), QFileInfo(file).path(), file})
      QVERIFY(::lchown(QFile::encodeName(path).constData(), OtherUser::kUid, OtherUser::kGid) == 0);

    QProcess p;
    QProcessEnvironment env = environment();
    env.remove("XDG_CONFIG_HOME");
    env.insert("HOME", home.path());
    env.insert("XDG_STATE_HOME", home.filePath("state"));
    p.setProcessEnvironment(env);
    p.start(KALDEN_BINARY, {"ports", "map", "COM7", "boardU3"});
    QVERIFY(p.waitForFinished(20000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains(file) && err.contains("another user"), qPrintable(err));
    QFile back(link ? rootFile : file);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), link ? rootText : userText);
    QCOMPARE(QFileInfo(file).isSymLink(), link);
  }

  void portsWithNonePresentSaysSo() {
    QVERIFY(mapPort("COM5", QString()));
    const Run r = kalden({"ports"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains("no serial port is present") && r.err.contains("kalden ports --verbose"),
             qPrintable(r.err));
    QVERIFY(mapPort("COM2", m_pty->slavePath()));
    QCOMPARE(kalden({"ports"}).err, QString());
  }

  // A board calls a frame cut short only after half a second of silence,
  // never sooner: a sender that pauses 490 ms inside a frame still counts.
  void boardWaitsOutTheSilenceBeforeACutFrame() {
    QProcess board;
    board.setProcessEnvironment(environment());
    board.start(QStringLiteral(KALDEN_BINARY), {"board", "--pty"});
    auto endBoard = qScopeGuard([&] {
      board.kill();
      board.waitForFinished();
    });
    QVERIFY(board.waitForReadyRead(10000));
    const QString path = QString::fromUtf8(board.readLine()).trimmed();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    auto closeLine = qScopeGuard([&] { ::close(fd); });
    const QByteArray part = hex("FF D0 02");
    for (int round = 0; round < 6; ++round) {
      QElapsedTimer sinceWrite;
      sinceWrite.start();
      QCOMPARE(::write(fd, part.constData(), size_t(part.size())), ssize_t(part.size()));
      // Waiting for the output itself, not polling, so that the time seen
      // here is the board's plus only the pipe's.
      QString out;
      while (!out.contains('\n') && board.waitForReadyRead(10000))
        out += QString::fromUtf8(board.readAllStandardOutput());
      // The board heard the bytes after they were written, so its silence
      // began later still.
      QVERIFY2(sinceWrite.elapsed() >= 500, qPrintable(QString::number(sinceWrite.elapsed())));
      QCOMPARE(out, QString("invalid [FF D0 02]: frame cut short\n"));
    }
  }

  // A sender killed with SIGKILL leaves its exclusive flag on the board's
  // line, which no one but root could open then. The board keeps the
  // slave, so it clears the flag itself and the next sender gets through.
  void boardClearsAReservationLeftByAnEndedSender() {
    QProcess board;
    board.setProcessEnvironment(environment());
    board.start(QStringLiteral(KALDEN_BINARY), {"board", "--pty"});
    auto endBoard = qScopeGuard([&] {
      board.kill();
      board.waitForFinished();
    });
    QVERIFY(board.waitForReadyRead(10000));
    const QString path = QString::fromUtf8(board.readLine()).trimmed();
    QVERIFY2(path.startsWith("/dev/"), qPrintable(path));
    const QByteArray device = QFile::encodeName(path);
    QVERIFY(testing::LeaveExclusiveByAKilledProgram(device));
    // Looked at with a descriptor opened only for the look: one kept open
    // here would be a holder the board must respect. Only root's open
    // passes the flag; anyone else's is refused until it is gone.
    auto flagGone = [&device] {
      const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      if (fd < 0)
        return false;
      int exclusive = 1;
      const bool gone = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && !exclusive;
      ::close(fd);
      return gone;
    };
    QTRY_VERIFY_WITH_TIMEOUT(flagGone(), 10000);
    QVERIFY(mapPort("COM8", path));
    const Run r = kalden({"send", "--port", "COM8"});
    QCOMPARE(r.code, 0);
    QString out;
    QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromUtf8(board.readAllStandardOutput())).contains('\n'), 10000);
    QCOMPARE(out, QString("D0  colour 02 green  places 50  brightness 250  [FF D0 02 00 32 00 FA FD]\n"));
  }

  void boardOnAPtyShowsWhatTheSenderSends() {
    QProcess board;
    board.setProcessEnvironment(environment());
    board.start(QStringLiteral(KALDEN_BINARY), {"board", "--pty"});
    QVERIFY(board.waitForReadyRead(10000));
    const QString path = QString::fromUtf8(board.readLine()).trimmed();
    QVERIFY2(path.startsWith("/dev/"), qPrintable(path));
    QVERIFY(mapPort("COM8", path));

    QCOMPARE(kalden({"send", "--port", "COM8"}).code, 0);
    QCOMPARE(kalden({"send", "--port", "COM8", "--address", "D3", "--colour", "white", "--places", "1200",
                     "--brightness", "10"})
                 .code,
             0);
    // Two frames in one write must stay two frames.
    QCOMPARE(kalden({"send", "--port", "COM8", "--frame", "FF D1 01 00 07 00 05 FD FF D2 03 00 FF 00 01 FD"}).code,
             0);
    QCOMPARE(kalden({"send", "--port", "COM8", "--frame", "FF DA 02 00 32 00 FA FD"}).code, 0);
    QCOMPARE(kalden({"send", "--port", "COM8", "--frame", "FF D0 02"}).code, 0);

    QString out;
    QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromUtf8(board.readAllStandardOutput())).count('\n') >= 6, 10000);
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, (QStringList{
                        "D0  colour 02 green  places 50  brightness 250  [FF D0 02 00 32 00 FA FD]",
                        "D3  colour 07 white  places 1200  brightness 10  [FF D3 07 04 B0 00 0A FD]",
                        "D1  colour 01 red  places 7  brightness 5  [FF D1 01 00 07 00 05 FD]",
                        "D2  colour 03 yellow  places 255  brightness 1  [FF D2 03 00 FF 00 01 FD]",
                        "invalid [FF DA 02 00 32 00 FA FD]: address DA outside D0..D9",
                        "invalid [FF D0 02]: frame cut short",
                    }));

    // A sender at the wrong speed is pointed out: a real board would see
    // only garbage.
    const int wrong = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(wrong >= 0);
    termios t{};
    QCOMPARE(::tcgetattr(wrong, &t), 0);
    cfsetospeed(&t, B9600);
    cfsetispeed(&t, B9600);
    QCOMPARE(::tcsetattr(wrong, TCSANOW, &t), 0);
    const QByteArray frame = hex("FF D0 02 00 32 00 FA FD");
    QCOMPARE(::write(wrong, frame.constData(), size_t(frame.size())), ssize_t(frame.size()));
    ::close(wrong);
    QByteArray warnings;
    QTRY_VERIFY_WITH_TIMEOUT((warnings += board.readAllStandardError()).contains("set the line to 9600,n,8,1"),
                             10000);

    ::kill(pid_t(board.processId()), SIGINT);
    QVERIFY(board.waitForFinished(5000));
    QCOMPARE(board.exitStatus(), QProcess::NormalExit);
    QCOMPARE(board.exitCode(), 0);
  }

  void boardOnAPortAnswersItsAddressAndEndsWhenTheLineGoes_data() {
    QTest::addColumn<bool>("byDevice");
    QTest::newRow("port name") << false;
    QTest::newRow("device path") << true;
  }
  void boardOnAPortAnswersItsAddressAndEndsWhenTheLineGoes() {
    QFETCH(bool, byDevice);
    QProcess board;
    board.setProcessEnvironment(environment());
    const QStringList line = byDevice ? QStringList{"--device", m_pty->slavePath()}
                                      : QStringList{"--port", "COM5"};
    board.start(QStringLiteral(KALDEN_BINARY), QStringList{"board"} + line + QStringList{"--address", "D1"});
    const QByteArray listening = byDevice ? ("listening on " + QFile::encodeName(m_pty->slavePath()) + " at")
                                          : QByteArray("listening on COM5");
    QByteArray started;
    QTRY_VERIFY_WITH_TIMEOUT((started += board.readAllStandardError()).contains(listening), 10000);

    const QByteArray traffic = hex(
        "FF D0 02 00 32 00 FA FD"  // another board's
        "FF D1 02 00 09 00 FA FD"  // ours
        "FF D1 02 00 09 00 00 FD"  // ours, brightness 0
        "33 44");                  // line noise
    QCOMPARE(::write(m_pty->master(), traffic.constData(), size_t(traffic.size())), ssize_t(traffic.size()));
    QString out;
    QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromUtf8(board.readAllStandardOutput())).count('\n') >= 3, 10000);
    m_pty->closeMaster();  // the cable is pulled
    QVERIFY(board.waitForFinished(5000));
    QCOMPARE(board.exitCode(), 0);
    out += QString::fromUtf8(board.readAllStandardOutput());
    QCOMPARE(out.split('\n', Qt::SkipEmptyParts),
             (QStringList{"D1  colour 02 green  places 9  brightness 250  [FF D1 02 00 09 00 FA FD]",
                          "invalid [FF D1 02 00 09 00 00 FD]: brightness 0 outside 1..250",
                          "invalid [33 44]: no start byte FF"}));
    QVERIFY((started + board.readAllStandardError()).contains("line went away"));
  }

  void boardWindowWithoutADisplayIsRefused() {
    QProcess board;
    QProcessEnvironment env = environment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      env.remove(name);
    board.setProcessEnvironment(env);
    board.start(QStringLiteral(KALDEN_BINARY), {"board", "--pty", "--window"});
    QVERIFY(board.waitForFinished(10000));
    QCOMPARE(board.exitStatus(), QProcess::NormalExit);
    QCOMPARE(board.exitCode(), 2);
    QVERIFY(QString::fromUtf8(board.readAllStandardError()).contains("--window needs a display"));

    // Help needs no display.
    board.start(QStringLiteral(KALDEN_BINARY), {"board", "--window", "--help"});
    QVERIFY(board.waitForFinished(10000));
    QCOMPARE(board.exitCode(), 0);
    QVERIFY(board.readAllStandardOutput().startsWith("Usage: kalden board"));
  }

  // serve and the board window run in kalden's part; a kalden without it
  // says so, while the one-shot commands, which never load it, still run.
  void withoutItsPartOnlyServeAndTheWindowFail() {
    QTemporaryDir dir;
    const QString alone = dir.filePath(QStringLiteral("kalden"));
    QVERIFY(QFile::copy(QStringLiteral(KALDEN_BINARY), alone));
    const Run serve = kalden({"serve", "--port", "COM5"}, {}, alone);
    QCOMPARE(serve.code, 1);
    QVERIFY2(serve.err.startsWith("kalden: serve and board --window need kalden-part"), qPrintable(serve.err));
    QVERIFY(m_pty->readAll(50).isEmpty());
    const Run send = kalden({"send", "--port", "COM5"}, {}, alone);
    QCOMPARE(send.code, 0);
    QCOMPARE(m_pty->readAll(1000, 8), hex("FF D0 02 00 32 00 FA FD"));
  }

  // The part's code runs as whoever runs kalden, root's serve included, so
  // it is loaded only when no one but root or that user could have put it
  // there or changed it, and only when it is of kalden's own build; else
  // one line says why, and nothing of it runs.
  void aPartIsLoadedOnlyWhenItCanBeTrusted_data() {
    QTest::addColumn<QString>("part");      // the library put beside a copy of kalden
    QTest::addColumn<QString>("change");    // what is then done to it or its folder
    QTest::addColumn<bool>("asOtherUser");  // run by the unprivileged user, who owns both
    QTest::addColumn<QString>("refusal");   // part of the line, or empty when it loads
    const QString built = QStringLiteral(KALDEN_PART);
    QTest::newRow("its own part") << built << "" << false << "";
    QTest::newRow("another user's part") << built << "part owner" << false << "belongs to nobody (uid 65534)";
    QTest::newRow("a part its group may write") << built << "part 0664" << false << "may be changed by its group";
    QTest::newRow("a part every user may write")
        << built << "part 0646" << false << "may be changed by every user";
    QTest::newRow("a folder every user may write") << built << "folder 0777" << false << "(mode 0777)";
    QTest::newRow("a sticky folder every user may write") << built << "folder 1777" << false << "";
    QTest::newRow("root's kalden in another user's folder")
        << built << "folder owner" << false << "belongs to nobody";
    QTest::newRow("the user's own part and folder") << built << "folder owner" << true << "";
    QTest::newRow("a part that says no version")
        << QStringLiteral(UNVERSIONED_PART) << "" << false << "does not say which kalden it is of";
    QTest::newRow("a part of another version")
        << QStringLiteral(OTHER_PART) << "" << false << "is of kalden 0.0.1-other, not of this kalden";
  }
  void aPartIsLoadedOnlyWhenItCanBeTrusted() {
    QFETCH(QString, part);
    QFETCH(QString, change);
    QFETCH(bool, asOtherUser);
    QFETCH(QString, refusal);
    if (!change.isEmpty() && ::geteuid() != 0)
      QSKIP("only root can give the files to another user and run as one");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    const QString program = dir.filePath("kalden"), library = dir.filePath("kalden-part.so");
    QVERIFY(QFile::copy(QStringLiteral(KALDEN_BINARY), program));
    QVERIFY(QFile::copy(part, library));
    const QByteArray file = QFile::encodeName(library);
    QCOMPARE(::chmod(file.constData(), 0755), 0);
    QCOMPARE(::chmod(folder.constData(), 0755), 0);
    if (change == "part owner")
      QCOMPARE(::chown(file.constData(), OtherUser::kUid, OtherUser::kGid), 0);
    else if (change.startsWith("part "))
      QCOMPARE(::chmod(file.constData(), mode_t(change.mid(5).toUInt(nullptr, 8))), 0);
    else if (change.startsWith("folder ") && change != "folder owner")
      QCOMPARE(::chmod(folder.constData(), mode_t(change.mid(7).toUInt(nullptr, 8))), 0);
    else if (change == "folder owner")
      QCOMPARE(::chown(folder.constData(), OtherUser::kUid, OtherUser::kGid), 0);
    std::function<void()> drop;
    if (asOtherUser) {
      for (const QString& path : {program, library})
        QCOMPARE(::chown(QFile::encodeName(path).constData(), OtherUser::kUid, OtherUser::kGid), 0);
      drop = OtherUser::dropPrivileges();
    }
    const Run r = kalden({"serve", "--help"}, drop, program);
    QVERIFY2(!r.err.contains("the fake part ran"), qPrintable(r.err));
    if (refusal.isEmpty()) {
      QVERIFY2(r.code == 0 && r.out.startsWith("Usage: kalden serve"), qPrintable(r.err));
      return;
    }
    QCOMPARE(r.code, 1);
    QVERIFY(r.out.isEmpty());
    const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() == 1 && lines[0].startsWith("kalden: serve and board --window need kalden-part.so") &&
                 lines[0].contains(refusal),
             qPrintable(r.err));
  }

  void aMissingPortFailsAtOnce_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("board") << "board";
    QTest::newRow("serve") << "serve";
  }
  void aMissingPortFailsAtOnce() {
    QFETCH(QString, command);
    Run r = kalden({command, "--port", "COM9"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.section('\n', 0, 0), unavailable("COM9"));
    // A map file passed over on the way is named first.
    const QString fifo = m_config->filePath("kalden/ports.ini");
    QVERIFY(QDir().mkpath(QFileInfo(fifo).path()));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    r = kalden({command, "--port", "COM9"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.section('\n', 0, 1),
             "kalden: ignoring " + fifo + ": it is a FIFO, not a regular file\n" + unavailable("COM9"));
  }

 private:
  std::unique_ptr<QTemporaryDir> m_config;
  std::unique_ptr<PtyPair> m_pty;
};

QTEST_GUILESS_MAIN(TestKalden)
#include "tst_kalden.moc"
