// The POSIX layer without a device: the settings text, each termios setting,
// line times, lock files and the legacy-UART check.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <pty.h>
#include <unistd.h>

#include "serial/PosixSerial.h"

using namespace serial::posix;

Q_DECLARE_METATYPE(serial::posix::StopBits)

namespace {

termios cooked() {
  // What a terminal looks like before we touch it: line editing, echo,
  // CR/NL translation, XON/XOFF and hardware handshake on, 7E2 at 9600.
  termios t{};
  t.c_iflag = ICRNL | IXON | IXOFF | IXANY | BRKINT | ISTRIP;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ICANON | ECHO | ECHONL | ISIG | IEXTEN;
  t.c_cflag = CS7 | PARENB | CSTOPB | CRTSCTS | HUPCL;
  cfsetospeed(&t, B9600);
  cfsetispeed(&t, B9600);
  return t;
}

void writeFile(const QString& path, const QByteArray& content) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(content);
}

}  // namespace

class TestPosixSerial : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() {
    SetLockDirectories({QStringLiteral("/var/lock"), QStringLiteral("/run/lock")});
    SetSysfsTtyRoot(QStringLiteral("/sys/class/tty"));
  }

  void parsesSettingsText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QChar>("parity");
    QTest::addColumn<int>("data");
    QTest::addColumn<StopBits>("stop");
    QTest::newRow("2400,n,8,1") << "2400,n,8,1" << true << 2400 << QChar('n') << 8 << StopBits::One;
    QTest::newRow("upper-case parity") << "9600,E,7,1" << true << 9600 << QChar('e') << 7 << StopBits::One;
    QTest::newRow("odd, two stop bits") << "19200,o,8,2" << true << 19200 << QChar('o') << 8 << StopBits::Two;
    QTest::newRow("mark") << "1200,m,7,1" << true << 1200 << QChar('m') << 7 << StopBits::One;
    QTest::newRow("space") << "115200,s,8,1" << true << 115200 << QChar('s') << 8 << StopBits::One;
    QTest::newRow("1.5 with 5 bits") << "110,n,5,1.5" << true << 110 << QChar('n') << 5 << StopBits::OneAndHalf;
    QTest::newRow("spaces around fields") << " 2400 , n , 8 , 1 " << true << 2400 << QChar('n') << 8 << StopBits::One;
    QTest::newRow("1.5 with 8 bits") << "2400,n,8,1.5" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("2 with 5 bits") << "2400,n,5,2" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("non-standard baud") << "2401,n,8,1" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("baud 0") << "0,n,8,1" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("parity x") << "2400,x,8,1" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("9 data bits") << "2400,n,9,1" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("4 data bits") << "2400,n,4,1" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("3 stop bits") << "2400,n,8,3" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("three fields") << "2400,n,8" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("five fields") << "2400,n,8,1,x" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("empty") << "" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("signed baud") << "+2400,n,8,1" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("hex baud") << "0x960,n,8,1" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("empty parity") << "2400,,8,1" << false << 0 << QChar() << 0 << StopBits::One;
    QTest::newRow("key=value form") << "baud=2400 parity=n data=8 stop=1" << false << 0 << QChar() << 0 << StopBits::One;
  }
  void parsesSettingsText() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    const std::optional<LineSettings> settings = ParseLineSettings(text);
    QCOMPARE(settings.has_value(), ok);
    if (!ok)
      return;
    QFETCH(int, baud);
    QFETCH(QChar, parity);
    QFETCH(int, data);
    QFETCH(StopBits, stop);
    QCOMPARE(settings->baud, baud);
    QCOMPARE(settings->speed, *SpeedCode(baud));
    QCOMPARE(QChar(settings->parity), parity);
    QCOMPARE(settings->dataBits, data);
    QCOMPARE(settings->stopBits, stop);
  }

  void eachSettingSetsItsFlags_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("size");
    QTest::addColumn<uint>("parityFlags");  // PARENB | PARODD | CMSPAR
    QTest::addColumn<bool>("twoStop");
    QTest::addColumn<uint>("speed");
    QTest::newRow("2400 8N1") << "2400,n,8,1" << uint(CS8) << 0u << false << uint(B2400);
    QTest::newRow("9600 7E1") << "9600,e,7,1" << uint(CS7) << uint(PARENB) << false << uint(B9600);
    QTest::newRow("4800 6O2") << "4800,o,6,2" << uint(CS6) << uint(PARENB | PARODD) << true << uint(B4800);
    QTest::newRow("mark") << "1200,m,8,1" << uint(CS8) << uint(PARENB | PARODD | CMSPAR) << false << uint(B1200);
    QTest::newRow("space") << "1200,s,8,1" << uint(CS8) << uint(PARENB | CMSPAR) << false << uint(B1200);
    QTest::newRow("5 bits 1.5 stop") << "110,n,5,1.5" << uint(CS5) << 0u << true << uint(B110);
  }
  void eachSettingSetsItsFlags() {
    QFETCH(QString, text);
    QFETCH(uint, size);
    QFETCH(uint, parityFlags);
    QFETCH(bool, twoStop);
    QFETCH(uint, speed);
    termios t = cooked();
    ApplyLineSettings(t, *ParseLineSettings(text));
    QCOMPARE(uint(t.c_cflag & CSIZE), size);
    QCOMPARE(uint(t.c_cflag & (PARENB | PARODD | CMSPAR)), parityFlags);
    QCOMPARE(bool(t.c_iflag & INPCK), parityFlags != 0);
    QCOMPARE(bool(t.c_cflag & CSTOPB), twoStop);
    QCOMPARE(uint(cfgetospeed(&t)), speed);
    QCOMPARE(uint(cfgetispeed(&t)), speed);
    // Raw, receiver on, modem lines ignored, no flow control at all.
    QCOMPARE(uint(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN)), 0u);
    QCOMPARE(uint(t.c_oflag & OPOST), 0u);
    QCOMPARE(uint(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | IXON | IXOFF | IXANY)), 0u);
    QCOMPARE(uint(t.c_cflag & (CLOCAL | CREAD)), uint(CLOCAL | CREAD));
    QCOMPARE(uint(t.c_cflag & CRTSCTS), 0u);
    QCOMPARE(int(t.c_cc[VMIN]), 1);
    // Left alone: the modem lines are the system's business.
    QCOMPARE(uint(t.c_cflag & HUPCL), uint(HUPCL));
    QVERIFY(TerminalTook(t, t));
  }

  void terminalThatKeptAFlagIsCaught_data() {
    QTest::addColumn<uint>("clearCflag");
    QTest::addColumn<uint>("setCflag");
    QTest::addColumn<uint>("setIflag");
    QTest::addColumn<uint>("speed");
    QTest::newRow("parity forced off") << uint(PARENB) << 0u << 0u << 0u;
    QTest::newRow("size forced to 8") << uint(CSIZE) << uint(CS8) << 0u << 0u;
    QTest::newRow("handshake kept") << 0u << uint(CRTSCTS) << 0u << 0u;
    QTest::newRow("xon kept") << 0u << 0u << uint(IXON) << 0u;
    QTest::newRow("other speed") << 0u << 0u << 0u << uint(B9600);
  }
  void terminalThatKeptAFlagIsCaught() {
    QFETCH(uint, clearCflag);
    QFETCH(uint, setCflag);
    QFETCH(uint, setIflag);
    QFETCH(uint, speed);
    termios wanted = cooked();
    ApplyLineSettings(wanted, *ParseLineSettings(u"2400,e,7,1"));
    termios actual = wanted;
    actual.c_cflag &= ~tcflag_t(clearCflag);
    actual.c_cflag |= tcflag_t(setCflag);
    actual.c_iflag |= tcflag_t(setIflag);
    if (speed)
      SetSpeed(actual, speed_t(speed));
    QVERIFY(!TerminalTook(wanted, actual));
  }

  void lineTime_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("ms");
    QTest::newRow("frame at 2400 8N1") << "2400,n,8,1" << 8 << 34;  // 80 bits: 33.3 ms
    QTest::newRow("255 bytes at 2400") << "2400,n,8,1" << 255 << 1063;
    QTest::newRow("1 byte at 9600 7E2") << "9600,e,7,2" << 1 << 2;  // 11 bits
    QTest::newRow("1.5 stop bits") << "110,n,5,1.5" << 2 << 137;  // 7.5 bits each
    QTest::newRow("nothing") << "2400,n,8,1" << 0 << 0;
  }
  void lineTime() {
    QFETCH(QString, settings);
    QFETCH(int, count);
    QFETCH(int, ms);
    QCOMPARE(LineTimeMs(count, *ParseLineSettings(settings)), ms);
  }

  void lockFilesWithALiveProcessHoldTheDevice_data() {
    QTest::addColumn<QString>("lockName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("held");
    const qint32 one = 1;
    QTest::newRow("HDB text, live pid") << "LCK..kalden-line-a" << QByteArray("         1\n") << true;
    QTest::newRow("binary pid") << "LCK..kalden-line-a" << QByteArray(reinterpret_cast<const char*>(&one), 4) << true;
    QTest::newRow("dead pid") << "LCK..kalden-line-a" << QByteArray("1073741000\n") << false;
    QTest::newRow("our own pid") << "LCK..kalden-line-a" << QByteArray::number(qint64(::getpid())) << false;
    QTest::newRow("garbage") << "LCK..kalden-line-a" << QByteArray("hello world") << false;
    QTest::newRow("empty") << "LCK..kalden-line-a" << QByteArray() << false;
    QTest::newRow("another device") << "LCK..kalden-line-b" << QByteArray("1\n") << false;
  }
  void lockFilesWithALiveProcessHoldTheDevice() {
    QFETCH(QString, lockName);
    QFETCH(QByteArray, content);
    QFETCH(bool, held);
    QTemporaryDir first, second;
    SetLockDirectories({first.path(), second.path()});
    writeFile(second.filePath(lockName), content);
    const QString device = QStringLiteral("/dev/kalden-line-a");
    const std::optional<LockHolder> holder = FindLockHolder(device);
    QCOMPARE(holder.has_value(), held);
    if (held) {
      QCOMPARE(holder->pid, qint64(1));
      QCOMPARE(holder->lockFile, second.filePath(lockName));
    }
  }

  void aFifoInTheLockFolderDoesNotHoldTheOpen() {
    // Anyone may create names in /run/lock; a FIFO there must not leave
    // the send waiting for a writer that never comes.
    QTemporaryDir locks;
    SetLockDirectories({locks.path()});
    const QByteArray fifo = QFile::encodeName(locks.filePath("LCK..kalden-line-a"));
    QCOMPARE(::mkfifo(fifo.constData(), 0644), 0);
    auto lookUp = std::async(std::launch::async, [] { return FindLockHolder(QStringLiteral("/dev/kalden-line-a")); });
    const bool returned = lookUp.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    if (!returned) {
      // Let the blocked look-up go before failing.
      const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
      ::close(writer);
    }
    QVERIFY2(returned, "the look-up waited on a FIFO");
    QVERIFY(!lookUp.get().has_value());
  }

  void lockFileOfASubFolderDeviceUsesUnderscores() {
    QTemporaryDir locks;
    SetLockDirectories({locks.path()});
    writeFile(locks.filePath("LCK..pts_7"), "1\n");
    QVERIFY(FindLockHolder(QStringLiteral("/dev/pts/7")).has_value());
    QVERIFY(!FindLockHolder(QStringLiteral("/dev/pts/8")).has_value());
  }

  void legacyUartCountsOnlyWithHardware_data() {
    QTest::addColumn<QByteArray>("type");  // empty: no sysfs entry
    QTest::addColumn<bool>("fitted");
    QTest::newRow("16550A") << QByteArray("4\n") << true;
    QTest::newRow("unknown") << QByteArray("0\n") << false;
    QTest::newRow("unreadable") << QByteArray("x") << false;
    QTest::newRow("no entry") << QByteArray() << false;
  }
  void legacyUartCountsOnlyWithHardware() {
    QFETCH(QByteArray, type);
    QFETCH(bool, fitted);
    QTemporaryDir sysfs;
    SetSysfsTtyRoot(sysfs.path());
    const QString uart = QStringLiteral("ttyS") + QString::number(2);
    if (!type.isEmpty()) {
      QVERIFY(QDir(sysfs.path()).mkpath(uart));
      writeFile(sysfs.filePath(uart + "/type"), type);
    }
    QCOMPARE(LegacyUartFitted(uart), fitted);
  }

  void onlyCharacterDevicesArePresent() {
    QTemporaryDir dir;
    writeFile(dir.filePath("file"), "x");
    QVERIFY(!IsSerialDevicePresent(dir.filePath("file")));
    QVERIFY(!IsSerialDevicePresent(dir.path()));
    QVERIFY(!IsSerialDevicePresent(dir.filePath("missing")));
    QVERIFY(!IsSerialDevicePresent(QString()));
  }

  // Only a pseudo-terminal may skip the wait for bytes on the wire.
  void onlyPseudoTerminalsHaveNoLine() {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
      QSKIP("openpty is not available");
    QVERIFY(IsPseudoTerminal(slave));
    ::close(master);
    ::close(slave);
    QTemporaryDir dir;
    writeFile(dir.filePath("file"), "x");
    const int file = ::open(QFile::encodeName(dir.filePath("file")).constData(), O_RDONLY);
    QVERIFY(!IsPseudoTerminal(file));
    ::close(file);
    const int null = ::open("/dev/null", O_RDONLY);  // a character device, not a terminal
    QVERIFY(!IsPseudoTerminal(null));
    ::close(null);
  }
};

QTEST_GUILESS_MAIN(TestPosixSerial)
#include "tst_posixserial.moc"
