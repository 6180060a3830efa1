// The POSIX backend without a device: each termios setting, speed codes,
// lock files, the legacy-UART check and what counts as a serial line.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <future>
#include <memory>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "serial/PosixSerial.h"
#include "tests/support/ExclusiveHolder.h"
#include "tests/support/PtyPair.h"

using namespace serial;
using namespace serial::posix;

namespace {

// Starts each settings test with every flag on that ApplyLineSettings is expected to clear, since
// the checks for zero flags would pass on an empty termios without any work done. The c_cc array
// stays zero, so a VMIN of 1 found later must have been written.
termios cooked() {
  // What a terminal looks like before we touch it: line editing, echo,
  // CR/NL translation, XON/XOFF and hardware handshake on, 7E2 at 9600.
  termios t{};
  t.c_iflag = ICRNL | IXON | IXOFF | IXANY | BRKINT | ISTRIP;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ICANON | ECHO | ECHONL | ISIG | IEXTEN;
  // The size is a field of several bits, not a flag: CS6 or-ed over this CS7 gives CS8, so a row
  // with another size passes only if CSIZE is cleared first. HUPCL is the one flag here that must
  // survive.
  t.c_cflag = CS7 | PARENB | CSTOPB | CRTSCTS | HUPCL;
  cfsetospeed(&t, B9600);
  cfsetispeed(&t, B9600);
  return t;
}

// QVERIFY in a helper returns from the helper alone: a failed open is recorded as a test failure,
// but the calling test runs on. The folder must exist already. The file is closed on return, so
// the content is on disk before the code under test looks for it.
void writeFile(const QString& path, const QByteArray& content) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(content);
}

// Sets TIOCEXCL on device and closes the descriptor that set it, as a
// killed program's is closed: the flag stays, with nobody behind it.
bool leaveTheFlag(const QByteArray& device) {
  const int setter = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (setter < 0)
    return false;
  const bool set = ::ioctl(setter, TIOCEXCL) == 0;
  ::close(setter);
  return set;
}

}  // namespace

class TestPosixSerial : public QObject {
  Q_OBJECT
 private slots:
  // The holder of a port named as a user would name it: our own programs
  // by their command, any other by the kernel's name for it.
  void programOfProcess_data() {
    QTest::addColumn<QByteArray>("cmdline");  // NUL-ended words, as /proc gives them
    QTest::addColumn<QByteArray>("comm");
    QTest::addColumn<QString>("program");
    // Ends every word with a NUL, the last one too: {"kalden", "serve"} becomes "kalden\0serve\0".
    // QByteArray counts its length, so the NULs stay in the data.
    auto words = [](const QList<QByteArray>& list) {
      QByteArray line;
      for (const QByteArray& w : list)
        line += w + '\0';
      return line;
    };
    QTest::newRow("kalden serve") << words({"/usr/bin/kalden", "serve", "--port", "COM5"})
                                  << QByteArray("kalden\n") << "kalden serve";
    QTest::newRow("kalden board") << words({"kalden", "board", "--window"}) << QByteArray("kalden\n")
                                  << "kalden board";
    QTest::newRow("kalden with an option first")
        << words({"kalden", "--help"}) << QByteArray("kalden\n") << "kalden";
    QTest::newRow("minicom") << words({"minicom", "-D", "/dev/boardU0"}) << QByteArray("minicom\n") << "minicom";
    // Our name occurs only in a folder of the path. The last component is "run", so the second
    // word "serve" must not be taken for one of our commands.
    QTest::newRow("a program named like ours")
        << words({"/opt/kalden-tools/run", "serve"}) << QByteArray("run\n") << "run";
    QTest::newRow("no command line (a kernel thread)")
        << QByteArray() << QByteArray("kworker/0:1\n") << "kworker/0:1";
    QTest::newRow("gone") << QByteArray() << QByteArray() << "";
  }
  // Builds a small /proc of its own, in which 4242 is just a folder name and no such process has
  // to run. A row with an empty comm makes no folder at all, which is how a process that has ended
  // looks.
  void programOfProcess() {
    QFETCH(QByteArray, cmdline);
    QFETCH(QByteArray, comm);
    QFETCH(QString, program);
    QTemporaryDir proc;
    if (!comm.isEmpty()) {
      QVERIFY(QDir(proc.path()).mkpath("4242"));
      // Both files are local to this block, so they are closed and their buffered bytes written
      // out before ProgramOfProcess reads them.
      QFile c(proc.filePath("4242/cmdline")), n(proc.filePath("4242/comm"));
      QVERIFY(c.open(QIODevice::WriteOnly) && c.write(cmdline) == cmdline.size());
      QVERIFY(n.open(QIODevice::WriteOnly) && n.write(comm) == comm.size());
    }
    QCOMPARE(ProgramOfProcess(4242, proc.path()), program);
  }

  void programOfThisProcessIsItsName() {
    // The kernel keeps at most 15 characters of a process name, so a longer application name has
    // to be cut before the two can match.
    QCOMPARE(ProgramOfProcess(::getpid()), QCoreApplication::applicationName().left(15));
    QCOMPARE(ProgramOfProcess(0), QString());
  }

  void everyStandardBaudHasASpeedCode() {
    // A sample from the lowest to the highest speed, taken there and back: 115200 gives a speed
    // code, and that code must give 115200 again. The has_value check returns on failure, so the
    // dereference after it never meets an empty optional.
    for (int baud : {50, 110, 1200, 2400, 9600, 19200, 115200, 4000000}) {
      QVERIFY(IsStandardBaud(baud));
      QVERIFY(SpeedCode(baud).has_value());
      QCOMPARE(BaudRate(*SpeedCode(baud)), baud);
    }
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
    // With CMSPAR set the parity bit is constant, and PARODD chooses its value: set for mark (1),
    // clear for space (0) in the next row.
    QTest::newRow("mark") << "1200,m,8,1" << uint(CS8) << uint(PARENB | PARODD | CMSPAR) << false << uint(B1200);
    QTest::newRow("space") << "1200,s,8,1" << uint(CS8) << uint(PARENB | CMSPAR) << false << uint(B1200);
    // termios has a single flag for a longer stop, so 1.5 stop bits are expected as CSTOPB, just
    // as 2 are in the 6O2 row.
    QTest::newRow("5 bits 1.5 stop") << "110,n,5,1.5" << uint(CS5) << 0u << true << uint(B110);
  }
  void eachSettingSetsItsFlags() {
    QFETCH(QString, text);
    QFETCH(uint, size);
    QFETCH(uint, parityFlags);
    QFETCH(bool, twoStop);
    QFETCH(uint, speed);
    termios t = cooked();
    // The parse result is dereferenced unchecked, so every row must hold a text that parses; texts
    // that do not belong in another test.
    ApplyLineSettings(t, *ParseLineSettings(text));
    QCOMPARE(uint(t.c_cflag & CSIZE), size);
    QCOMPARE(uint(t.c_cflag & (PARENB | PARODD | CMSPAR)), parityFlags);
    // Input parity checking has to follow the parity setting: on for 7E1, off for 8N1, where there
    // is no parity bit to check.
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
    // A blocking read then waits for at least one byte instead of returning at once with none.
    QCOMPARE(int(t.c_cc[VMIN]), 1);
    // Left alone: the modem lines are the system's business.
    QCOMPARE(uint(t.c_cflag & HUPCL), uint(HUPCL));
    // The accepting half of the check: settings compared with themselves must pass, or the
    // refusals in the next test would prove nothing.
    QVERIFY(TerminalTook(t, t));
  }

  // Each row is one way in which a driver may quietly differ from what it was asked for. A zero in
  // a column means that nothing is changed there.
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
    // Chosen so that each row makes a real difference: parity is on, the size is 7, both kinds of
    // flow control are off and the speed is not 9600.
    ApplyLineSettings(wanted, *ParseLineSettings(u"2400,e,7,1"));
    termios actual = wanted;
    // Clearing comes before setting. In the size row CSIZE empties the whole field and CS8 then
    // fills it; the other way round the new size would be wiped out.
    actual.c_cflag &= ~tcflag_t(clearCflag);
    actual.c_cflag |= tcflag_t(setCflag);
    actual.c_iflag |= tcflag_t(setIflag);
    if (speed)
      SetSpeed(actual, speed_t(speed));
    QVERIFY(!TerminalTook(wanted, actual));
  }

  void lockFilesWithALiveProcessHoldTheDevice_data() {
    QTest::addColumn<QString>("lockName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("held");
    // The binary form is the four bytes of an int in this machine's own byte order, so it is
    // copied from memory rather than spelled out.
    const qint32 one = 1;
    QTest::newRow("HDB text, live pid") << "LCK..kalden-line-a" << QByteArray("         1\n") << true;
    QTest::newRow("binary pid") << "LCK..kalden-line-a" << QByteArray(reinterpret_cast<const char*>(&one), 4)
                                << true;
    // Far above the largest pid Linux hands out (4194304), so no running process can have it by
    // chance.
    QTest::newRow("dead pid") << "LCK..kalden-line-a" << QByteArray("1073741000\n") << false;
    // A lock that names this very process is not somebody else's, so it must not keep us from our
    // own device.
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
    // The lock goes into the second folder, so the search has to go on past a first folder that
    // holds nothing. The device itself need not exist; only its name is used.
    writeFile(second.filePath(lockName), content);
    const QString device = QStringLiteral("/dev/kalden-line-a");
    const std::optional<LockHolder> holder = FindLockHolder(device, {first.path(), second.path()});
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
    const QByteArray fifo = QFile::encodeName(locks.filePath("LCK..kalden-line-a"));
    QCOMPARE(::mkfifo(fifo.constData(), 0644), 0);
    // The look-up runs on a thread of its own so that this one can time it. The future from
    // std::async waits for its thread when destroyed, so leaving the test with the look-up still
    // stuck would hang the whole program.
    auto lookUp = std::async(std::launch::async, [&locks] {
      return FindLockHolder(QStringLiteral("/dev/kalden-line-a"), {locks.path()});
    });
    const bool returned = lookUp.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    // Opening the write end completes a reader's blocked open, and closing it gives that reader an
    // end of file. O_NONBLOCK keeps this open from waiting in its turn if no reader is there.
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
    // The name is the path without "/dev/" and with slashes replaced: /dev/pts/7 gives LCK..pts_7.
    // Looking up pts/8 in the same folder shows that the number counts.
    writeFile(locks.filePath("LCK..pts_7"), "1\n");
    QVERIFY(FindLockHolder(QStringLiteral("/dev/pts/7"), {locks.path()}).has_value());
    QVERIFY(!FindLockHolder(QStringLiteral("/dev/pts/8"), {locks.path()}).has_value());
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
    const QString uart = QStringLiteral("ttyS") + QString::number(2);
    // An empty type leaves out the whole ttyS2 folder, so that row tests a missing entry and not
    // an empty file.
    if (!type.isEmpty()) {
      QVERIFY(QDir(sysfs.path()).mkpath(uart));
      writeFile(sysfs.filePath(uart + "/type"), type);
    }
    QCOMPARE(LegacyUartFitted(uart, sysfs.path()), fitted);
  }

  void onlyCharacterDevicesArePresent() {
    QTemporaryDir dir;
    writeFile(dir.filePath("file"), "x");
    QVERIFY(!IsSerialDevicePresent(dir.filePath("file")));
    QVERIFY(!IsSerialDevicePresent(dir.path()));
    QVERIFY(!IsSerialDevicePresent(dir.filePath("missing")));
    QVERIFY(!IsSerialDevicePresent(QString()));
  }

  // Only a serial line is a port, decided without opening anything. The
  // links lead to what must never be opened as a port: the null and zero
  // devices, the pty multiplexer (it would make a new pseudo-terminal), the
  // user's own terminal.
  void onlySerialLinesArePresent_data() {
    // A small language read by the test below: "pty", "link:" with a target, or "node
    // major:minor", optionally followed by ", sysfs major:minor" and the word "device".
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("present");
    QTest::newRow("pseudo-terminal slave") << "pty" << true;
    for (const char* device : {"/dev/null", "/dev/zero", "/dev/ptmx", "/dev/tty"})
      QTest::addRow("link to %s", device) << QString("link:") + device << false;
    // Device nodes made here, with a sysfs of our own (root only).
    QTest::newRow("adapter with its sysfs entry") << "node 188:0, sysfs 188:0 device" << true;
    // The names agree but the numbers do not (188:0 against 188:1), so the entry describes some
    // other device and cannot vouch for this one.
    QTest::newRow("sysfs entry of other numbers") << "node 188:0, sysfs 188:1 device" << false;
    QTest::newRow("sysfs entry without a device, as tty1") << "node 188:0, sysfs 188:0" << false;
    QTest::newRow("no sysfs entry") << "node 188:0" << false;
    QTest::newRow("null device named as an adapter") << "node 1:3, sysfs 188:0 device" << false;
  }
  void onlySerialLinesArePresent() {
    QFETCH(QString, kind);
    QFETCH(bool, present);
    QTemporaryDir dir, sysfs;
    const testing::PtyPair pty;
    // The sysfs entry is made under this same file name, so the two must stay in step.
    QString path = dir.filePath("ttyUSB0");
    if (kind == "pty") {
      if (!pty.ok())
        QSKIP("openpty is not available");
      path = pty.slavePath();
    } else if (kind.startsWith("link:")) {
      QVERIFY(QFile::link(kind.mid(5), path));
    } else {
      if (::geteuid() != 0)
        QSKIP("only root can make device nodes; the link rows run as any user");
      // "node 188:0, sysfs 188:1 device" splits into two parts. Dropping "node " leaves 188 and 0
      // for mknod; the second part splits at spaces into three words, of which the third asks for
      // the device folder.
      const QStringList parts = kind.split(", ");
      const QStringList node = parts[0].mid(5).split(':');
      QCOMPARE(::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600,
                       makedev(node[0].toUInt(), node[1].toUInt())),
               0);
      if (parts.size() > 1) {
        const QStringList entry = parts[1].split(' ');
        QVERIFY(QDir(sysfs.path()).mkpath("ttyUSB0"));
        writeFile(sysfs.filePath("ttyUSB0/dev"), entry[1].toLatin1() + "\n");
        if (entry.size() > 2)
          QVERIFY(QDir(sysfs.path()).mkpath("ttyUSB0/device"));
      }
    }
    const DevicePresence p = ProbeDevice(path, sysfs.path());
    // Even a refused path exists, which keeps "not a serial line" apart from a path that is
    // missing.
    QVERIFY(p.exists);
    QCOMPARE(p.present, present);
    if (!present)
      QVERIFY2(p.whyNot == "not a serial line", qPrintable(p.whyNot));
  }

  // What opens must be a terminal whatever the probe said: a null device
  // that passes for an adapter is refused before anything is written.
  void whatOpensMustBeATerminal() {
    if (::geteuid() != 0)
      QSKIP("only root can make the device node this needs");
    QTemporaryDir dir, sysfs;
    const QString path = dir.filePath("ttyUSB0");
    QCOMPARE(::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
    QVERIFY(QDir(sysfs.path()).mkpath("ttyUSB0/device"));
    // The entry carries the node's own numbers and has a device folder, so everything the probe
    // compares agrees and only the opened descriptor can give the node away.
    writeFile(sysfs.filePath("ttyUSB0/dev"), "1:3\n");
    Paths paths;
    paths.sysfsTtyRoot = sysfs.path();
    paths.lockDirectories = {dir.path()};
    PosixBackend backend(paths);
    // Without this check the refusal below could be put down to the probe, and the test would no
    // longer cover the terminal check.
    QVERIFY(backend.probe(path).present);
    PortFailure failure;
    QVERIFY(!backend.open(path, failure));
    QCOMPARE(failure.cause, PortFailure::Cause::NoDevice);
    QCOMPARE(failure.error, ENOTTY);
    QCOMPARE(backend.handle(), qintptr(-1));
  }

  // The name that survives re-plugging is the by-id link that leads to the
  // device, found without opening it.
  void stableNameIsTheByIdLink() {
    const testing::PtyPair pty;
    if (!pty.ok())
      QSKIP("openpty is not available");
    QTemporaryDir byId;
    const QString link = byId.filePath("usb-Kalden_Test_Adapter_0001-if00-port0");
    // A dangling link beside the right one: it must be passed over and not end the search.
    QVERIFY(QFile::link("/nonexistent/ttyUSB9", byId.filePath("usb-Other-if00-port0")));
    QVERIFY(QFile::link(pty.slavePath(), link));
    Paths paths;
    paths.byIdFolder = byId.path();
    const PosixBackend backend(paths);
    QCOMPARE(backend.stableName(pty.slavePath()), link);
    // A by-id link handed in as the device comes back as itself, so a name that is already stable
    // stays as it is.
    QCOMPARE(backend.stableName(link), link);
    QCOMPARE(backend.stableName(byId.filePath("missing")), QString());
  }

  // An exclusive flag on a pseudo-terminal outlives the program that set it
  // while the master stays open. Whoever keeps the master is the line's far
  // end (a virtual board keeps the slave open too) and holds nothing: only
  // another program with the slave open does. Root clears a left flag and
  // takes the line; anyone else learns that it was left, not held.
  void aLeftFlagHasNoHolderButTheFarEnd_data() {
    QTest::addColumn<bool>("farEndKeepsTheSlave");
    QTest::addColumn<bool>("farEndLocksIt");  // an flock on its slave: a holder like any
    QTest::addColumn<bool>("anotherProgram");
    QTest::addColumn<bool>("left");
    QTest::newRow("nobody has the slave open") << false << false << false << true;
    QTest::newRow("the far end keeps the slave open") << true << false << false << true;
    QTest::newRow("the far end locks the slave") << true << true << false << false;
    QTest::newRow("another program has it open") << false << false << true << false;
    QTest::newRow("another program beside the far end") << true << false << true << false;
  }
  void aLeftFlagHasNoHolderButTheFarEnd() {
    QFETCH(bool, farEndKeepsTheSlave);
    QFETCH(bool, farEndLocksIt);
    QFETCH(bool, anotherProgram);
    QFETCH(bool, left);
    const testing::PtyPair pty(farEndKeepsTheSlave ? testing::PtyPair::Slave::KeptOpen
                                                   : testing::PtyPair::Slave::Closed);
    if (!pty.ok())
      QSKIP("openpty is not available");
    const QByteArray device = QFile::encodeName(pty.slavePath());
    std::unique_ptr<testing::ExclusiveHolder> holder;
    if (anotherProgram) {
      holder = std::make_unique<testing::ExclusiveHolder>(device, pty.master());
      QVERIFY(holder->holds());
    } else {
      QVERIFY(leaveTheFlag(device));
    }
    if (farEndLocksIt)
      QCOMPARE(::flock(pty.slave(), LOCK_EX | LOCK_NB), 0);
    QCOMPARE(LeftExclusive(pty.slavePath()), left);

    QTemporaryDir locks;
    Paths paths;
    paths.lockDirectories = {locks.path()};
    PosixBackend backend(paths);
    PortFailure failure;
    const bool root = ::geteuid() == 0;
    QCOMPARE(backend.open(pty.slavePath(), failure), root && left);
    if (root && left) {
      backend.close();
      // Taken over and given back: the flag went with our close.
      const int after = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      QVERIFY(after >= 0);
      int exclusive = 1;
      QCOMPARE(::ioctl(after, TIOCGEXCL, &exclusive), 0);
      ::close(after);
      QCOMPARE(exclusive, 0);
      return;
    }
    QCOMPARE(failure.cause, PortFailure::Cause::InUse);
    QCOMPARE(failure.leftExclusive, left);
    if (holder)
      QVERIFY2(holder->stillExclusive(), "the holder's reservation was taken away");
  }

  // The far end that keeps its slave open may clear a flag left on it,
  // which no one else but root can; a live holder keeps its reservation.
  void theFarEndClearsOnlyALeftFlag_data() {
    QTest::addColumn<bool>("liveHolder");
    QTest::newRow("left by an ended program") << false;
    QTest::newRow("held by a live program") << true;
  }
  void theFarEndClearsOnlyALeftFlag() {
    QFETCH(bool, liveHolder);
    const testing::PtyPair pty(testing::PtyPair::Slave::KeptOpen);
    if (!pty.ok())
      QSKIP("openpty is not available");
    QVERIFY(!ClearLeftExclusive(pty.slave()));  // no flag at all
    const QByteArray device = QFile::encodeName(pty.slavePath());
    std::unique_ptr<testing::ExclusiveHolder> holder;
    if (liveHolder) {
      holder = std::make_unique<testing::ExclusiveHolder>(device, pty.master());
      QVERIFY(holder->holds());
    } else {
      QVERIFY(leaveTheFlag(device));
    }
    QCOMPARE(ClearLeftExclusive(pty.slave()), !liveHolder);
    int exclusive = 0;
    QCOMPARE(::ioctl(pty.slave(), TIOCGEXCL, &exclusive), 0);
    QCOMPARE(exclusive != 0, liveHolder);
    if (holder)
      QVERIFY(holder->stillExclusive());
  }

  // Only a pseudo-terminal may skip the wait for bytes on the wire.
  void onlyPseudoTerminalsHaveNoLine() {
    {
      // IsPseudoTerminal takes a descriptor, not a path, so the slave side has to be held open for
      // this check.
      const testing::PtyPair pty(testing::PtyPair::Slave::KeptOpen);
      if (!pty.ok())
        QSKIP("openpty is not available");
      QVERIFY(IsPseudoTerminal(pty.slave()));
    }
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

// Creates a QCoreApplication without any GUI, so the tests run with no display and applicationName
// has a value. The moc output is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TestPosixSerial)
#include "tst_posixserial.moc"
