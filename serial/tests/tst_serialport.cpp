// The port object over a pseudo-terminal: what the other end of the line
// sees, the message boxes made from the failure of every failing step, and
// that no failure leaves a port open, a lock held or a caller waiting.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "host/MsgBox.h"
#include "serial/tests/FrameSamples.h"
#include "serial/PortDiscovery.h"
#include "serial/PosixSerial.h"
#include "serial/SerialPort.h"
#include "tests/support/PtyPair.h"
#include "tests/support/RecordingSink.h"

using namespace serial;
using testing::DeviceIsFree;
using testing::PtyPair;

namespace {

// init maps this name to the slave end of a new pseudo-terminal, so a test that opens kPort
// without remapping it reaches that terminal.
const QString kPort = QStringLiteral("COM5");

// Expected box text, compared whole, so a change of wording in the port has to be repeated here.
// The name goes in as it is: an empty one leaves two spaces between "Порт" and "не".
QString unavailable(const QString& name) {
  return QStringLiteral("Com Порт ") + name +
         QStringLiteral(" не доступен. Проверьте правильность выбора COM порта!");
}

using testing::hex;
using testing::pieces;

// Opens the device as some other program would.
class OtherProgram {
 public:
  // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the terminal from
  // becoming the test's controlling one. A refused open leaves m_fd at -1 and its reason in errno,
  // which the caller may read.
  explicit OtherProgram(const QString& path)
      : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
  // Closing the descriptor also gives back a lock taken with lock(), so the object has to live as
  // long as the lock is meant to be held.
  ~OtherProgram() {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  bool opened() const { return m_fd >= 0; }
  // An flock belongs to the open file, not to the process, so this second open conflicts with the
  // port's own lock although both live in the test process. LOCK_NB makes a held lock return false
  // at once. On success the lock stays taken: this is not a mere query.
  bool lock() const { return ::flock(m_fd, LOCK_EX | LOCK_NB) == 0; }
  // The flag belongs to the terminal, so this descriptor sees it although the port set it through
  // another one. A failing ioctl also reads as false.
  bool exclusiveFlag() const {
    int flag = 0;
    return ::ioctl(m_fd, TIOCGEXCL, &flag) == 0 && flag != 0;
  }

 private:
  int m_fd;
};

}  // namespace

// Qt Test runs init and cleanup around each data row as well as each plain test, so every row
// starts with a port, a terminal, a sink and folders of its own.
class TestSerialPort : public QObject {
  Q_OBJECT

  // The port as the window uses it: the failure of the last open or write
  // kept, and the open's boxes recorded.
  bool OpenPort(const QString& name, const QString& settings) {
    const Opened opened = m_port->open(name, settings);
    // A success clears the kept failure, so LastPortFailure() and cause_() describe the latest
    // call and not an older one.
    m_failure = opened ? PortFailure{} : opened.failure();
    // Shown as the window's OpenPort shows them, into the recording sink.
    if (!opened) {
      // The failure may give messages that another caller is to show; those are passed over here,
      // and the sink holds just the boxes of the open.
      for (const PortMessage& m : FailureMessages(m_failure, m_port->backend())) {
        if (m.shownBy == PortMessage::ShownBy::OpenPort)
          host::MsgBox(m.text, m.exclamation ? host::vbExclamation : host::vbOKOnly, m.details);
      }
    }
    return opened.ok();
  }
  // Returns the bytes that went out even when the write failed, taken then from the failure. 0 can
  // therefore mean an empty text, a text that does not convert or a dead line; m_failure tells
  // them apart.
  int WritePort(const QString& text) {
    const Written written = m_port->write(text);
    m_failure = written ? PortFailure{} : written.failure();
    return written ? written->sent : m_failure.sent;
  }
  void ClosePort() { m_port->close(); }
  qintptr PortHandle() const { return m_port->handle(); }
  const PortFailure& LastPortFailure() const { return m_failure; }
  QString cause_() const { return DescribeCause(m_failure, m_port->backend()); }

 private slots:
  void init() {
    m_config.reset(new QTemporaryDir);
    m_locks.reset(new QTemporaryDir);
    // Set before the first mapping below, so that what is looked up under the configuration folder
    // comes from this new, empty one and not from the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    // Lock files only from the test's own folder.
    posix::Paths paths;
    paths.lockDirectories = {m_locks->path()};
    m_port = std::make_unique<Port>(std::make_unique<posix::PosixBackend>(paths));
    m_pty.reset(new PtyPair);
    if (!m_pty->ok())
      QSKIP("openpty is not available here");
    QVERIFY(m_pty->mapPort(kPort));
    m_sink.reset(new host::RecordingSink);
    m_failure = PortFailure{};
  }

  // The port is closed and destroyed while its terminal still exists. The sink is dropped here
  // too: reset(new ...) in init builds the new object before deleting the old one, and two sinks
  // would otherwise overlap.
  void cleanup() {
    ClosePort();
    QCOMPARE(PortHandle(), -1);
    m_port.reset();
    m_sink.reset();
    m_pty.reset();
  }

  void opensExclusivelyAt2400_8N1() {
    QVERIFY(OpenPort(kPort, "2400,n,8,1"));
    QVERIFY(m_sink->entries().isEmpty());
    QVERIFY(PortHandle() >= 0);

    // Read while the port is open, to see the settings in force on the line and not those left
    // after a close.
    const termios t = m_pty->slaveSettings();
    QCOMPARE(cfgetospeed(&t), speed_t(B2400));
    QCOMPARE(cfgetispeed(&t), speed_t(B2400));
    QCOMPARE(uint(t.c_cflag & CSIZE), uint(CS8));
    // CSTOPB set would mean two stop bits, so zero here stands for no parity, one stop bit and no
    // RTS/CTS handshake.
    QCOMPARE(uint(t.c_cflag & (PARENB | CSTOPB | CRTSCTS)), 0u);
    // CLOCAL ignores the modem lines, so a cable without carrier detect does not block; CREAD
    // turns the receiver on.
    QCOMPARE(uint(t.c_cflag & (CLOCAL | CREAD)), uint(CLOCAL | CREAD));
    // Frames are raw bytes. IXON would swallow 11 and 13 as flow control, ICRNL would turn a
    // received 0D into 0A, OPOST could put a 0D before a sent 0A, and ICANON would hold input back
    // until a line end.
    QCOMPARE(uint(t.c_iflag & (IXON | IXOFF | ICRNL)), 0u);
    QCOMPARE(uint(t.c_oflag & OPOST), 0u);
    QCOMPARE(uint(t.c_lflag & (ICANON | ECHO | ISIG)), 0u);

    if (::geteuid() != 0) {
      // TIOCEXCL keeps every other open out, except root's.
      OtherProgram refused(m_pty->slavePath());
      QVERIFY(!refused.opened());
      QCOMPARE(errno, EBUSY);
      ClosePort();
      OtherProgram other(m_pty->slavePath());
      QVERIFY(other.opened());
      QVERIFY(!other.exclusiveFlag());
      QVERIFY(other.lock());
      return;
    }
    // Root passes TIOCEXCL, so the flag and the lock are what it sees.
    OtherProgram other(m_pty->slavePath());
    QVERIFY(other.opened());
    QVERIFY(other.exclusiveFlag());
    QVERIFY(!other.lock());

    // The other descriptor stays open across this close. The exclusive flag would outlive a plain
    // close as long as the terminal is open somewhere, so the next check shows that the port
    // clears it itself.
    ClosePort();
    QVERIFY(!other.exclusiveFlag());
    QVERIFY(other.lock());
  }

  void writesExactlyTheConvertedBytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("default frame") << "FF D0 02 00 32 00 FA FD" << hex("FF D0 02 00 32 00 FA FD");
    // The last piece may be a single digit: 7 goes out as 07, the ninth byte.
    QTest::newRow("a ninth one-digit byte") << "FF D0 02 00 32 00 FA FD 7" << hex("FF D0 02 00 32 00 FA FD 07");
    QTest::newRow("other separators") << "FF-D0+02" << hex("FF D0 02");
    // One bad piece stops the whole frame: not even the valid FF before it is sent.
    QTest::newRow("lower-case digit") << "FF d5 02 00 32 00 FA FD" << QByteArray();
    // The X moves the rest by one place. Taken in steps of three characters, the third piece is "
    // 0" where "02" stood, so the text does not convert.
    QTest::newRow("shifted piece") << "FF D5X 02 00 32 00 FA FD" << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("newline and NUL bytes untranslated") << "0A 0D 00 11 13" << hex("0A 0D 00 11 13");
    // 255 pieces is the longest frame that goes out. One more sends nothing at all, not the first
    // 255.
    QTest::newRow("255 pieces") << pieces(255) << hex(qPrintable(pieces(255)));
    QTest::newRow("256 pieces") << pieces(256) << QByteArray();
  }
  void writesExactlyTheConvertedBytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, wire);
    QVERIFY(OpenPort(kPort, "2400,n,8,1"));
    QCOMPARE(int(WritePort(text)), int(wire.size()));
    // Closed before the other end reads, so each row also shows that the close loses no byte that
    // was counted as sent.
    ClosePort();
    QCOMPARE(m_pty->readAll(wire.isEmpty() ? 100 : 1000, int(wire.size())), wire);
    QVERIFY(m_sink->entries().isEmpty());
  }

  // The buffer is the port's: a write converts into it from index 0 and
  // leaves what lies beyond as an earlier write left it, also when the
  // text does not convert.
  void theBufferKeepsWhatAWriteDidNotReach() {
    QVERIFY(OpenPort(kPort, "2400,n,8,1"));
    // A reference, so the checks below see the buffer as each write leaves it: 11 22 33 44, then
    // AA 22 33 44, then BB CC 33 44.
    const PortBufferArray& buffer = m_port->buffer();
    QCOMPARE(WritePort("11 22 33 44"), 4);
    QCOMPARE(WritePort("AA"), 1);
    QCOMPARE(buffer[0], std::uint8_t(0xAA));
    QCOMPARE(buffer[1], std::uint8_t(0x22));
    QCOMPARE(buffer[3], std::uint8_t(0x44));
    // A failed conversion leaves what it stored before the failing piece.
    QCOMPARE(WritePort("BB CC x"), 0);
    QCOMPARE(buffer[0], std::uint8_t(0xBB));
    QCOMPARE(buffer[1], std::uint8_t(0xCC));
    QCOMPARE(buffer[2], std::uint8_t(0x33));
    // The 256th piece is still stored, then the count overflows.
    QCOMPARE(WritePort(pieces(256)), 0);
    QCOMPARE(buffer[255], std::uint8_t(255));
    ClosePort();
    // Five bytes in all, four from the first write and one from the second. The two texts that
    // failed changed the buffer but put nothing on the line.
    QCOMPARE(m_pty->readAll(1000, 5), hex("11 22 33 44 AA"));
  }

  void namesWithoutADeviceAreNotAvailable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mapping");  // "-" leaves the map as it is
    QTest::newRow("mapped to a missing path") << "COM7"
                                              << "/nonexistent/kalden-port";
    QTest::newRow("mapped to nothing") << "COM7"
                                       << "";
    // COM5 is mapped to a working terminal here. A lookup that ignored case, or read the digits as
    // a plain number as in COM05 and COM+5 below, would find it and open it.
    QTest::newRow("lower-case name") << "com5"
                                     << "-";
    QTest::newRow("leading zero") << "COM05"
                                  << "-";
    QTest::newRow("signed number") << "COM+5"
                                   << "-";
    QTest::newRow("a space") << "COM 5"
                             << "-";
    QTest::newRow("empty name") << ""
                                << "-";
    QTest::newRow("just COM") << "COM"
                              << "-";
  }
  void namesWithoutADeviceAreNotAvailable() {
    QFETCH(QString, name);
    QFETCH(QString, mapping);
    if (mapping != "-")
      QVERIFY(PtyPair::MapPort(name, mapping));
    QVERIFY(!OpenPort(name, "2400,n,8,1"));
    // The box's details are the cause line that kalden prints.
    const QString cause = cause_();
    QVERIFY(!cause.isEmpty());
    // Comparing the whole list also fails on a second box, not just on a wrong one.
    QCOMPARE(m_sink->entries(),
             (QList<host::RecordingSink::Entry>{{unavailable(name), host::vbExclamation, cause}}));
    QCOMPARE(PortHandle(), -1);
  }

  // The path leads to a terminal that could be opened, so the refusal comes from the name and not
  // from the device.
  void aDevicePathIsNotAPortName() {
    const QString name = m_pty->slavePath();
    QVERIFY(!OpenPort(name, "2400,n,8,1"));
    QCOMPARE(m_sink->texts(), QStringList{unavailable(name)});
    QVERIFY(DeviceIsFree(m_pty->slavePath()));
  }

  void aPortHeldByAnotherProgramIsNotAvailable_data() {
    QTest::addColumn<bool>("byLockFile");
    QTest::newRow("flock") << false;
    QTest::newRow("UUCP lock file") << true;
  }
  void aPortHeldByAnotherProgramIsNotAvailable() {
    QFETCH(bool, byLockFile);
    OtherProgram other(m_pty->slavePath());
    if (byLockFile) {
      // Cuts off "/dev/"; the slash left over becomes an underscore, so /dev/pts/3 is locked by
      // LCK..pts_3.
      QString name = m_pty->slavePath().mid(5);  // "pts/N"
      QFile lock(m_locks->filePath("LCK.." + name.replace('/', '_')));
      QVERIFY(lock.open(QIODevice::WriteOnly));
      // The pid is padded to ten characters and ends with a newline, the usual UUCP form. The file
      // is closed, and so flushed, at the end of this block, before the port looks for it.
      lock.write("         1\n");  // init is always alive
    } else {
      QVERIFY(other.lock());
    }
    QVERIFY(!OpenPort(kPort, "2400,n,8,1"));
    QCOMPARE(m_sink->texts(), QStringList{unavailable(kPort)});
    QCOMPARE(m_sink->entries()[0].style, int(host::vbExclamation));
    QVERIFY2(m_sink->details()[0].contains(" is held by another process (pid "), qPrintable(m_sink->details()[0]));
    QCOMPARE(LastPortFailure().cause, PortFailure::Cause::InUse);
    // The holder, by its lock file or by its flock, and its program.
    QCOMPARE(LastPortFailure().holderPid, byLockFile ? qint64(1) : qint64(::getpid()));
    QCOMPARE(LastPortFailure().lockFile.isEmpty(), !byLockFile);
    // Linux keeps at most 15 characters of a process name, hence the cut.
    if (!byLockFile)
      QCOMPARE(LastPortFailure().holderProgram, QCoreApplication::applicationName().left(15));
    QCOMPARE(PortHandle(), -1);
    // Still present for the port list: discovery does not open the device.
    qint16 n = 5;
    QCOMPARE(PortExists(n, m_port->backend()), 1);
  }

  void aMappedRegularFileIsLeftUntouched() {
    QTemporaryDir dir;
    const QString path = dir.filePath("not-a-port");
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("precious\n");
      // Flushed before the time is set, since a write left for the close would move the
      // modification time again.
      f.flush();
      // An old date makes a rewrite with the same content show up as well.
      QVERIFY(f.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000), QFileDevice::FileModificationTime));
    }
    // Replaces the mapping that init made for this name.
    QVERIFY(PtyPair::MapPort(kPort, path));

    QVERIFY(!OpenPort(kPort, "2400,n,8,1"));
    // Not a serial line: refused before it is opened, as a missing port is.
    QCOMPARE(m_sink->entries(),
             (QList<host::RecordingSink::Entry>{{unavailable(kPort), host::vbExclamation,
                                                 "no such device: COM5 maps to " + path +
                                                     ": not a character device (see 'kalden ports --verbose')"}}));
    QCOMPARE(LastPortFailure().cause, PortFailure::Cause::NoDevice);
    QCOMPARE(int(WritePort("FF D0 02 00 32 00 FA FD")), 0);
    QCOMPARE(PortHandle(), -1);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("precious\n"));
    QCOMPARE(QFileInfo(path).lastModified().toSecsSinceEpoch(), qint64(1000000000));
    QVERIFY(DeviceIsFree(path));
  }

  void aMappedDirectoryIsNotAvailable() {
    QTemporaryDir dir;
    QVERIFY(PtyPair::MapPort(kPort, dir.path()));
    QVERIFY(!OpenPort(kPort, "2400,n,8,1"));
    QCOMPARE(m_sink->texts(), QStringList{unavailable(kPort)});
    QCOMPARE(PortHandle(), -1);
  }

  void aRejectedSettingsTextClosesThePortAndTheNextOpenWorks_data() {
    QTest::addColumn<QString>("settings");
    QTest::newRow("parity x") << "2400,x,8,1";
    QTest::newRow("odd baud") << "2401,n,8,1";
    QTest::newRow("three fields") << "2400,n,8";
    QTest::newRow("empty") << "";
  }
  void aRejectedSettingsTextClosesThePortAndTheNextOpenWorks() {
    QFETCH(QString, settings);
    QVERIFY(!OpenPort(kPort, settings));
    // 22 is EINVAL. Unlike the box for a missing port, this one has no exclamation mark, and the
    // empty settings text leaves two spaces before "Error".
    QCOMPARE(m_sink->entries(), (QList<host::RecordingSink::Entry>{
                                    {"Unable to build Comm DCB " + settings + " Error: 22", host::vbOKOnly,
                                     m_pty->slavePath() + " does not take the line settings " + settings}}));
    QCOMPARE(PortHandle(), -1);
    QVERIFY(DeviceIsFree(m_pty->slavePath()));

    // Without this the box of the failed open would still be in the list checked after the second
    // one.
    m_sink->clear();
    QVERIFY(OpenPort(kPort, "2400,n,8,1"));
    QVERIFY(m_sink->entries().isEmpty());
    QCOMPARE(int(WritePort("FF D0 02 00 32 00 FA FD")), 8);
  }

  void settingsTheTerminalCannotTakeAreReported() {
    // A pseudo-terminal has no parity generator and keeps itself at CS8.
    QVERIFY(!OpenPort(kPort, "2400,e,7,1"));
    // The box says "set" where a malformed text gives "build": this text is well formed and fails
    // when applied. tcsetattr may report success after making just part of the changes, so its
    // return value alone would not show this.
    QCOMPARE(m_sink->texts(), QStringList{"Unable to set Comm DCB 2400,e,7,1 Error: 22"});
    QCOMPARE(PortHandle(), -1);
    QVERIFY(DeviceIsFree(m_pty->slavePath()));
  }

  void otherEndGoneBeforeTheWrite() {
    QVERIFY(OpenPort(kPort, "2400,n,8,1"));
    // Closing the master hangs up the slave the port holds, as when an adapter is unplugged during
    // use.
    m_pty->closeMaster();
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(int(WritePort("FF D0 02 00 32 00 FA FD")), 0);
    QCOMPARE(LastPortFailure().cause, PortFailure::Cause::DeviceGone);
    ClosePort();
    QVERIFY2(clock.elapsed() < 2000, "a hung-up line must not hold the caller");
    QVERIFY(m_sink->entries().isEmpty());
  }

  void aLineThatNeverDrainsCannotHangTheSend() {
    QVERIFY(OpenPort(kPort, "2400,n,8,1"));
    // Output stopped as by a received XOFF: the driver takes no byte.
    QCOMPARE(::tcflow(PortHandle(), TCOOFF), 0);
    QElapsedTimer clock;
    clock.start();
    // Any count short of the full frame will do, since the test does not fix how much is accepted
    // before the time runs out.
    QVERIFY(WritePort("FF D0 02 00 32 00 FA FD") < 8);
    QCOMPARE(LastPortFailure().cause, PortFailure::Cause::WriteTimedOut);
    // Inside the timed stretch on purpose: closing a serial line can wait for output that has not
    // drained, and here it cannot drain.
    ClosePort();
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(DeviceIsFree(m_pty->slavePath()));
  }

  void closingTwiceOrWithoutAPortDoesNothing() {
    ClosePort();
    ClosePort();
    QCOMPARE(PortHandle(), -1);
    QVERIFY(OpenPort(kPort, "2400,n,8,1"));
    ClosePort();
    ClosePort();
    QCOMPARE(PortHandle(), -1);
    QCOMPARE(int(WritePort("FF")), 0);  // no port open: nothing to write to
    QVERIFY(m_sink->entries().isEmpty());
  }

  void openingAgainReleasesThePreviousPort() {
    PtyPair second;
    QVERIFY(second.mapPort("COM6"));
    QVERIFY(OpenPort(kPort, "2400,n,8,1"));
    // No ClosePort in between: the open itself has to let go of COM5.
    QVERIFY(OpenPort("COM6", "2400,n,8,1"));
    QVERIFY(DeviceIsFree(m_pty->slavePath()));
    // Shows that the port does hold COM6; without it the check above would also pass with nothing
    // open.
    QVERIFY(!DeviceIsFree(second.slavePath()));
  }

  void readReturnsWhatArrivedOrNothingAfterItsTimeLimit() {
    QVERIFY(OpenPort(kPort, "2400,n,8,1"));
    QElapsedTimer clock;
    clock.start();
    // A timeout gives an empty text, not a failure.
    QCOMPARE(m_port->read(), QString());
    QVERIFY(clock.elapsed() >= 200);  // the 256 ms limit, give or take the clock
    QVERIFY(clock.elapsed() < 2000);

    // The length is given because the data holds a NUL; without it the array would end after the
    // A.
    const QByteArray sent("A\0\xFF\xE9", 4);
    QCOMPARE(::write(m_pty->master(), sent.constData(), size_t(sent.size())), ssize_t(4));
    const QString text = m_port->read();
    QCOMPARE(text, QString::fromLatin1(sent));
    QCOMPARE(text.size(), 4);
    // Reading fills the same buffer that writes convert into, so a read overwrites what an earlier
    // write left there.
    QCOMPARE(m_port->buffer()[2], std::uint8_t(0xFF));
  }

  void portExistsForMappedCharacterDevicesOnly_data() {
    QTest::addColumn<QString>("mapping");  // "pty": the test's pseudo-terminal
    QTest::addColumn<int>("result");
    QTest::newRow("pseudo-terminal") << "pty" << 1;
    QTest::newRow("missing path") << "/nonexistent/kalden" << 0;
    QTest::newRow("no device") << "" << 0;
    QTest::newRow("regular file") << QDir::currentPath() + "/tst_serialport" << 0;
    QTest::newRow("directory") << QDir::tempPath() << 0;
  }
  void portExistsForMappedCharacterDevicesOnly() {
    QFETCH(QString, mapping);
    QFETCH(int, result);
    QVERIFY(PtyPair::MapPort("COM9", mapping == "pty" ? m_pty->slavePath() : mapping));
    qint16 number = 9;
    // The number is passed as a variable so that the next line can check that the call leaves it
    // at 9.
    QCOMPARE(PortExists(number, m_port->backend()), result);
    QCOMPARE(number, qint16(9));
    QVERIFY(DeviceIsFree(m_pty->slavePath()));  // nothing was opened or reserved
  }

  void probeSaysWhereANameLeadsAndWhyNothingIsThere_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mapping");  // "pty": the test's pseudo-terminal; "-": none
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("whyNot");
    QTest::newRow("pseudo-terminal") << "COM9"
                                     << "pty" << true << "";
    QTest::newRow("missing path") << "COM9"
                                  << "/nonexistent/kalden" << false << "no such file or directory";
    QTest::newRow("empty entry") << "COM9"
                                 << "" << false << "no device (empty entry)";
    QTest::newRow("directory") << "COM9" << QDir::tempPath() << false << "not a character device";
    // No entry is made for this name, so the lookup goes on to the built-in table. The source is
    // then BuiltIn although the table has no device for it.
    QTest::newRow("beyond the table") << "COM21"
                                      << "-" << false << "no device (no built-in one)";
    QTest::newRow("not a port name") << "com9"
                                     << "-" << false << "not a port name";
  }
  void probeSaysWhereANameLeadsAndWhyNothingIsThere() {
    QFETCH(QString, name);
    QFETCH(QString, mapping);
    QFETCH(bool, present);
    QFETCH(QString, whyNot);
    const QString device = mapping == "pty" ? m_pty->slavePath() : mapping;
    if (mapping != "-")
      QVERIFY(PtyPair::MapPort(name, device));
    const PortProbe probe = Probe(name, m_port->backend());
    QCOMPARE(probe.portName, name);
    QCOMPARE(probe.device, mapping == "-" ? QString() : device);
    // An empty entry still counts as Settings: it says that the port has no device, and the
    // built-in table is not asked in its place.
    QCOMPARE(probe.source,
             mapping == "-" ? (name == "com9" ? PortMapping::Source::NotAPortName : PortMapping::Source::BuiltIn)
                            : PortMapping::Source::Settings);
    QCOMPARE(probe.present, present);
    QCOMPARE(probe.whyNot, whyNot);
    QVERIFY(DeviceIsFree(m_pty->slavePath()));
  }

 private:
  // Members are destroyed in reverse order, so even when cleanup stops at a failed check the port
  // goes before the sink, the terminal and the folders it uses.
  std::unique_ptr<QTemporaryDir> m_config;
  std::unique_ptr<QTemporaryDir> m_locks;
  std::unique_ptr<PtyPair> m_pty;
  std::unique_ptr<host::RecordingSink> m_sink;
  std::unique_ptr<Port> m_port;
  PortFailure m_failure;
};

// Runs with a QCoreApplication: no display is needed, and applicationName() has a value for the
// check of the holder's program.
QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serialport.moc"
