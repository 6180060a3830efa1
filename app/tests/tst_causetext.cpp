// The window's details name the cause in Russian with the same facts as
// kalden's English line: the device, the map entry, the group and the
// command that helps, the holder, its pid and its program.
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

#include "app/CauseText.h"
#include "app/tests/WindowHome.h"
#include "serial/PortFailure.h"
#include "serial/PortMap.h"

using Cause = serial::PortFailure::Cause;

// Checks CauseText by filling serial::PortFailure values by hand and comparing the wording that
// comes back, so no port is opened here. Qt Test runs initTestCase first, and the files it makes
// in m_devices are the ones later rows name. Each _data slot supplies rows to the slot of the same
// name, which builds the failure, gets the Russian text and searches it for the facts listed in
// the row. The same backend also goes to serial::DescribeCause, whose English line is the
// counterpart the results are held against.
class TestCauseText : public QObject {
  Q_OBJECT
  std::unique_ptr<testing::WindowHome> m_home;  // COM1 to COM20 mapped to nothing
  std::unique_ptr<serial::Backend> m_backend = serial::CreateBackend();
  QTemporaryDir m_devices;

 private slots:
  void initTestCase() {
    QVERIFY(m_devices.isValid());
    if (!serial::PortsComeFromSettings())
      return;  // Windows names the ports themselves: no map, no device files
    // Kept as a member so that the temporary settings folder, and the environment pointing to it,
    // last through the later slots and not just this one.
    m_home = std::make_unique<testing::WindowHome>();
    QVERIFY(m_home->ok());
    // Empty regular files, so none of them is a character device. A row uses one by its bare name;
    // "missing" is deliberately not in this list.
    for (const char* name : {"file", "file0600", "file0660"}) {
      QFile f(m_devices.filePath(name));
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Set explicitly because the mode of a new file depends on the umask. On Unix the Owner and
    // User flags both stand for the owner's bits, giving 0600; adding group read and write gives
    // 0660.
    const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    QVERIFY(QFile::setPermissions(m_devices.filePath("file0600"), owner));
    QVERIFY(QFile::setPermissions(m_devices.filePath("file0660"), owner | QFile::ReadGroup | QFile::WriteGroup));
  }

  void everyCauseInRussian_data() {
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("device");  // a name in the devices folder, or a path
    QTest::addColumn<bool>("byDevice");
    QTest::addColumn<int>("error");
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<QString>("lockFile");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("says");  // %d: the device's path
    // Fills in byDevice false, pid 0 and no lock file or program. Rows that need any of these call
    // QTest::newRow directly, and must then stream their values in the order of the columns above.
    auto row = [](const char* name, Cause cause, const QString& port, const QString& device, int error,
                  const QStringList& says) {
      QTest::newRow(name) << int(cause) << port << device << false << error << qint64(0) << QString() << QString()
                          << says;
    };
    row("no port chosen", Cause::NoMapping, "", "", 0, {"порт не выбран", "COM1, COM2"});
    row("settings refused", Cause::SettingsRefused, "COM3", "file", EINVAL,
        {"не принимает параметры линии 2400,n,8,1"});
    // The two rows above run on both kinds of system. The return in this branch keeps the sets
    // apart, which also lets them share row names such as "timed out".
    if (!serial::PortsComeFromSettings()) {
      // Windows: the port by its name, with the system's own words.
      row("no such port", Cause::NoDevice, "COM7", "\\\\.\\COM7", 2,
          {"нет такого порта: COM7 (", "'kalden.exe ports'"});
      row("in use", Cause::InUse, "COM7", "\\\\.\\COM7", 5, {"COM7 занят другой программой ("});
      row("access denied", Cause::PermissionDenied, "COM7", "\\\\.\\COM7", 5, {"доступ к COM7 запрещён"});
      row("other open failure", Cause::OpenFailed, "COM7", "\\\\.\\COM7", 87, {"не удаётся открыть COM7 ("});
      row("gone during the write", Cause::DeviceGone, "COM7", "\\\\.\\COM7", 22, {"COM7 пропал во время записи"});
      row("timed out", Cause::WriteTimedOut, "COM7", "\\\\.\\COM7", 0, {"COM7 не передал байты вовремя"});
      row("asked to end", Cause::Interrupted, "COM7", "\\\\.\\COM7", 0, {"запись в COM7 прервана"});
      return;
    }
    // This row and the next two share one cause and differ only in the port name: "com3" is
    // refused as a name, COM5 has an empty entry stored by WindowHome, and COM21 lies past the
    // COM1 to COM20 that have built-in devices.
    row("not a port name", Cause::NoMapping, "com3", "", 0, {"«com3» — не имя порта", "COM1"});
    row("empty map entry", Cause::NoMapping, "COM5", "", 0,
        {"у COM5 нет устройства", "[Ports]", "Kalden_Dostrel.ini"});
    row("no built-in device", Cause::NoMapping, "COM21", "", 0,
        {"у COM21 нет устройства", "COM1–COM20", "'kalden ports map COM21 УСТРОЙСТВО'"});
    row("device missing", Cause::NoDevice, "COM3", "missing", ENOENT,
        {"нет такого устройства", "COM3 сопоставлен с %d", "которого нет", "'kalden ports --verbose'"});
    row("not a character device", Cause::NoDevice, "COM3", "file", ENOTTY,
        {"COM3 сопоставлен с %d: это не символьное устройство"});
    // With byDevice set and no port name, the expected sentence speaks of the device alone,
    // without the "COM3 is mapped to" wording of the rows above.
    QTest::newRow("by device, missing") << int(Cause::NoDevice) << ""
                                        << "missing" << true << ENOENT << qint64(0) << ""
                                        << "" << QStringList{"нет такого устройства: %d не существует"};
    row("may not open, group may not either", Cause::PermissionDenied, "COM3", "file0600", EACCES,
        {"нет доступа к %d", "права 0600", "его группе нельзя читать и писать", "dialout", "udev"});
    // Only one fact stands here because the advice depends on the group the file received; the
    // test slot adds it at run time.
    row("may not open, group may", Cause::PermissionDenied, "COM3", "file0660", EACCES, {"нет доступа к %d"});
    QTest::newRow("held, lock file") << int(Cause::InUse) << "COM3"
                                     << "/dev/boardU0" << false << EBUSY << qint64(4242)
                                     << "/var/lock/LCK..boardU0"
                                     << "minicom"
                                     << QStringList{"/dev/boardU0 занят программой minicom",
                                                    "pid 4242, файл блокировки /var/lock/LCK..boardU0"};
    // No lock file this time: the program name "kalden serve" is what calls for the advice about
    // its socket, whose file name carries the port, COM5.
    QTest::newRow("held by serve, flock") << int(Cause::InUse) << "COM5"
                                          << "/dev/boardU1" << false << EBUSY << qint64(77) << ""
                                          << "kalden serve"
                                          << QStringList{"занят программой kalden serve (pid 77)", "сокет",
                                                         "$XDG_RUNTIME_DIR/kalden/COM5.sock", "frame FF"};
    // The row's name is part of its data: the test slot sets leftExclusive from the prefix "left
    // exclusive". Renamed, the row would describe a holder about whom nothing is known, as the
    // next row does.
    QTest::newRow("left exclusive by an ended program")
        << int(Cause::InUse) << "COM3"
        << "/dev/pts/4" << false << EBUSY << qint64(0) << ""
        << "" << QStringList{"/dev/pts/4 остался занятым", "ни один процесс", "root"};
    QTest::newRow("held, nothing known") << int(Cause::InUse) << "COM3"
                                         << "missing" << false << EBUSY << qint64(0) << ""
                                         << "" << QStringList{"%d занят другой программой"};
    row("other open failure", Cause::OpenFailed, "COM3", "file", EMFILE, {"не удаётся открыть %d: "});
    // Same device and same ENOTTY as "not a character device", yet a different sentence is
    // expected, so the cause must decide the wording and not the error number.
    row("not a terminal", Cause::NotATerminal, "COM3", "file", ENOTTY,
        {"COM3 сопоставлен с %d, а это не последовательное устройство"});
    row("gone during the write", Cause::DeviceGone, "COM3", "file", EIO, {"%d пропал во время записи"});
    row("timed out", Cause::WriteTimedOut, "COM3", "file", 0, {"%d не передал байты вовремя"});
    row("asked to end", Cause::Interrupted, "COM3", "file", EINTR, {"запись в %d прервана"});
    row("write failed", Cause::WriteFailed, "COM3", "file", ENOSPC, {"запись в %d не удалась: "});
  }
  void everyCauseInRussian() {
    QFETCH(int, cause);
    QFETCH(QString, port);
    QFETCH(QString, device);
    QFETCH(bool, byDevice);
    QFETCH(int, error);
    QFETCH(qint64, pid);
    QFETCH(QString, lockFile);
    QFETCH(QString, program);
    QFETCH(QStringList, says);
    serial::PortFailure f;
    f.leftExclusive = QByteArray(QTest::currentDataTag()).startsWith("left exclusive");
    f.cause = Cause(cause);
    f.portName = port;
    // Bare names are joined to the temporary folder, while paths starting with a slash or
    // backslash are kept as they are. An empty name must stay empty, since filePath("") would
    // yield the folder itself.
    f.device = device.isEmpty() || device.startsWith(u'/') || device.startsWith(u'\\')
                   ? device
                   : m_devices.filePath(device);
    f.byDevice = byDevice;
    f.error = error;
    f.holderPid = pid;
    f.lockFile = lockFile;
    f.holderProgram = program;
    f.settings = QStringLiteral("2400,n,8,1");
    if (f.cause == Cause::PermissionDenied && serial::PortsComeFromSettings()) {
      // What helps depends on the group the file got: the user's own, or root's.
      const QFileInfo info(f.device);
      // The bracket is left open in the expected text so that more may follow the group's name
      // inside it.
      says << QStringLiteral("(группа %1").arg(info.group());
      // A file of mode 0660 would open for members of its group, so joining is the advice, except
      // when that group is root's (id 0). For 0600 joining would not help, and its row lists other
      // facts.
      if (device == "file0660")
        says << (info.groupId() != 0 ? QStringLiteral("'sudo usermod -aG %1 $USER'").arg(info.group())
                                     : QStringLiteral("вступать в группу %1 не нужно").arg(info.group()));
    }

    const QString text = CauseText(f, *m_backend);
    // The row's %d becomes the full device path only here, on a copy of the fact, because the
    // temporary folder's name differs from run to run.
    for (const QString& fact : std::as_const(says))
      QVERIFY2(text.contains(QString(fact).replace("%d", f.device)), qPrintable(text + " lacks " + fact));
    // Russian words around the facts, not kalden's English line.
    QVERIFY2(text.contains(QRegularExpression("[а-яё]{4}")), qPrintable(text));
    // Catches a cause that falls back to the English line, which could still contain the path and
    // the port name.
    QVERIFY(text != serial::DescribeCause(f, *m_backend));
    // The text must neither end in a full stop nor have one directly before a semicolon.
    QVERIFY2(!text.contains(".;") && !text.endsWith(u'.'), qPrintable(text));
  }

  // A frame text that does not convert is named by the byte that fails and
  // the text standing in its place.
  void conversionNamesThePiece_data() {
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QString>("english");
    // Pieces take three characters each, so byte n starts at offset 3 × (n − 1): byte 2 at 3 here,
    // byte 8 at 21 in the next row. The space after "байт 2" keeps a number such as 25 from
    // matching.
    QTest::newRow("lower case address") << "FF d5 02 00 32 00 FA FD" << QStringList{"байт 2 ", "«d5»"}
                                        << "piece \"d5\" at offset 3 is not upper-case hexadecimal";
    QTest::newRow("one bad digit at the end") << "FF D0 02 00 32 00 FA FG" << QStringList{"байт 8 ", "«FG»"}
                                              << "piece \"FG\" at offset 21 is not upper-case hexadecimal";
    // The text is cut by position, not split at spaces: after "FF" and one separator, offset 3
    // holds the second space and the D, so the piece reported is " D".
    QTest::newRow("two spaces") << "FF  D0" << QStringList{"байт 2 ", "« D»"}
                                << "piece \" D\" at offset 3 is not upper-case hexadecimal";
    // 255 valid bytes fill the frame to its limit; the FD after them is well formed and fails only
    // for being number 256.
    QStringList pieces(255, QStringLiteral("00"));
    pieces << QStringLiteral("FD");
    QTest::newRow("256 pieces") << pieces.join(u' ') << QStringList{"байт 256 ", "«FD»", "255 байт"}
                                << "the frame text gives more than 255 bytes";
  }
  void conversionNamesThePiece() {
    QFETCH(QString, frame);
    QFETCH(QStringList, says);
    QFETCH(QString, english);
    serial::PortFailure f;
    f.cause = Cause::ConversionFailed;
    f.portName = QStringLiteral("COM3");
    // The failure comes from the real converter, so its offsets and pieces are tested together
    // with the wording.
    f.conversion = protocol::TextToBytes(frame);
    QVERIFY(!f.conversion.ok());

    const QString text = CauseText(f, *m_backend);
    for (const QString& fact : std::as_const(says))
      QVERIFY2(text.contains(fact), qPrintable(text + " lacks " + fact));
    QVERIFY2(text.startsWith(QStringLiteral("текст кадра не переводится в байты: ")), qPrintable(text));
    QVERIFY2(!text.endsWith(u'.'), qPrintable(text));
    // kalden's line for the same failure, which the window's box needs to
    // show its details at all.
    QCOMPARE(serial::DescribeCause(f, *m_backend), "the frame text cannot be converted: " + english);
  }

  // The causes that have nothing to add stay without details.
  void nothingToAddIsEmpty() {
    // ConversionFailed is here with its conversion field left at the default, unlike in
    // conversionNamesThePiece. For these causes the two functions must agree, the reverse of what
    // everyCauseInRussian demands.
    for (Cause cause : {Cause::None, Cause::NotOpen, Cause::ConversionFailed}) {
      serial::PortFailure f;
      f.cause = cause;
      f.portName = QStringLiteral("COM3");
      QCOMPARE(CauseText(f, *m_backend), serial::DescribeCause(f, *m_backend));
    }
  }
};

// Starts a QCoreApplication only, so the test runs without a display.
QTEST_GUILESS_MAIN(TestCauseText)
#include "tst_causetext.moc"
