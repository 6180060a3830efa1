// The settings store: absent versus empty, damaged files, and what survives;
// what else may stand where the file or its lock file belongs.
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "host/IniText.h"
#include "host/SafeFile.h"
#include "host/Settings.h"
#include "tests/support/ThingsInTheWay.h"

namespace {

// What lives at a path, to prove that a refused save left it alone.
struct Entry {
  bool exists = false;
  mode_t mode = 0;
  ino_t inode = 0;
  dev_t rdev = 0;
  QString link;
  bool operator==(const Entry&) const = default;
};

Entry entryAt(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
    return {};
  return {true, st.st_mode, st.st_ino, st.st_rdev, QFileInfo(path).symLinkTarget()};
}

}  // namespace

using namespace host;

class TestSettings : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;

  QString path() const { return SettingsFilePath(QString::fromLatin1(AppName)); }
  void writeFile(const QByteArray& bytes) {
    QFile f(path());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }

  QString folder() const { return m_dir.path() + "/cfg"; }
  QStringList folderEntries() const {
    return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }

  // What the user is told: the first failed save of a test, as the window
  // tells the first of its run.
  QStringList m_warnings;
  bool m_told = false;

  // Stands in for host::SaveSetting in every test below, to gather what
  // the user would be told.
  Result<void, SettingsFailure> SaveSetting(const QString& appName, const QString& section, const QString& key,
                                            const QString& value) {
    Result<void, SettingsFailure> saved = host::SaveSetting(appName, section, key, value);
    if (!saved && !m_told) {
      m_told = true;
      m_warnings << saved.failure().text();
    }
    return saved;
  }

 private slots:
  void init() {
    QVERIFY(m_dir.isValid());
    qputenv("XDG_CONFIG_HOME", folder().toLocal8Bit());
    QDir(folder()).removeRecursively();
    QVERIFY(QDir().mkpath(folder()));
    m_warnings.clear();
    m_told = false;
  }

  void fileLivesInTheConfigFolder() { QCOMPARE(path(), m_dir.path() + "/cfg/Kalden_Dostrel.ini"); }

  void savedTextReadsBackAcrossStores() {
    QVERIFY(SaveSetting(AppName, "FORM", "Top", "1200"));
    QVERIFY(SaveSetting(AppName, "COMport", "Value", "COM3"));
    QCOMPARE(GetSetting(AppName, "FORM", "Top", "0"), QString("1200"));
    QCOMPARE(GetSetting(AppName, "COMport", "Value"), QString("COM3"));
    QFile f(path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.contains("[FORM]"));
    QVERIFY(text.contains("Top=1200"));
  }

  void missingKeyGivesTheDefault() {
    QCOMPARE(GetSetting(AppName, "FORM", "Left", "777"), QString("777"));
    QVERIFY(!LookupSetting(AppName, "Ports", "COM1").has_value());
  }

  void presentEmptyIsNotAbsent() {
    writeFile("[Ports]\nCOM1=\n");
    const auto v = LookupSetting(AppName, "Ports", "COM1");
    QVERIFY(v.has_value());
    QVERIFY(v->isEmpty());
  }

  // Another program (or the user's editor) may change the file between two
  // look-ups, even to a value of the same length.
  void changesByOthersAreSeen() {
    writeFile("[Ports]\nCOM3=/dev/pts/1\n");
    QCOMPARE(GetSetting(AppName, "Ports", "COM3"), QString("/dev/pts/1"));
    writeFile("[Ports]\nCOM3=/dev/pts/2\n");
    // As a later edit would be: Qt's own cache tells files apart by size and
    // time, so two same-size writes within one millisecond look alike to it.
    QFile f(path());
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(2), QFileDevice::FileModificationTime));
    f.close();
    QCOMPARE(GetSetting(AppName, "Ports", "COM3"), QString("/dev/pts/2"));
    QFile::remove(path());
    QVERIFY(!LookupSetting(AppName, "Ports", "COM3").has_value());
  }

  void textWithCommasStaysText() {
    QVERIFY(SaveSetting(AppName, "X", "Y", "2400,n,8,1"));
    QCOMPARE(GetSetting(AppName, "X", "Y"), QString("2400,n,8,1"));
  }

  void damagedFileKeepsWhatIsReadable_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("binary garbage before") << QByteArray("\x00\xff\xfe\x01garbage\n[FORM]\nTop=15\n", 26);
    QTest::newRow("truncated last line") << QByteArray("[FORM]\nTop=15\nLeft=3");
    QTest::newRow("variant value") << QByteArray("[FORM]\nTop=15\nLeft=@Variant(\\0\\0\\0\\x7f)\n");
    QTest::newRow("unclosed section") << QByteArray("[FORM\nx=1\n[FORM]\nTop=15\n");
  }
  void damagedFileKeepsWhatIsReadable() {
    QFETCH(QByteArray, content);
    writeFile(content);
    QCOMPARE(GetSetting(AppName, "FORM", "Top", "0"), QString("15"));
    // A value that is not plain text counts as missing.
    const QString left = GetSetting(AppName, "FORM", "Left", "dflt");
    QVERIFY(left == "dflt" || left == "3");
    // And the store can still be written, keeping the readable key.
    QVERIFY(SaveSetting(AppName, "FORM", "InCombo1", "4"));
    QCOMPARE(GetSetting(AppName, "FORM", "InCombo1"), QString("4"));
    QCOMPARE(GetSetting(AppName, "FORM", "Top", "0"), QString("15"));
  }

  // Saving the text that is already stored leaves the file as it is.
  void savingTheSameTextWritesNothing() {
    QVERIFY(SaveSetting(AppName, "FORM", "InCombo1", "1"));
    QFile f(path());
    QVERIFY(f.open(QIODevice::ReadWrite));
    const QDateTime past = QDateTime::currentDateTime().addSecs(-3600);
    QVERIFY(f.setFileTime(past, QFileDevice::FileModificationTime));
    f.close();
    QVERIFY(SaveSetting(AppName, "FORM", "InCombo1", "1"));
    QCOMPARE(QFileInfo(path()).lastModified().toSecsSinceEpoch(), past.toSecsSinceEpoch());
    QVERIFY(SaveSetting(AppName, "FORM", "InCombo1", "2"));
    QCOMPARE(GetSetting(AppName, "FORM", "InCombo1"), QString("2"));
    QVERIFY(QFileInfo(path()).lastModified() > past);
  }

  void saveLeavesNoTemporaryFiles() {
    for (int i = 0; i < 20; ++i)
      QVERIFY(SaveSetting(AppName, "FORM", "Top", QString::number(i)));
    const QStringList left = QDir(m_dir.path() + "/cfg").entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList{"Kalden_Dostrel.ini"});
  }

  void fileInPlaceOfFolderFailsWithoutCrash() {
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/plainfile").toLocal8Bit());
    QFile f(m_dir.path() + "/plainfile");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(!SaveSetting(AppName, "FORM", "Top", "1"));
    QCOMPARE(GetSetting(AppName, "FORM", "Top", "d"), QString("d"));
  }

  // Files written by the earlier, QSettings-based store read the same, and
  // the files we write read the same in QSettings.
  void valuesReadAsQtWritesThem_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("number") << "1200";
    QTest::newRow("port") << "COM3";
    QTest::newRow("commas") << "2400,n,8,1";
    QTest::newRow("empty") << "";
    QTest::newRow("blanks around") << "  COM3 ";
    QTest::newRow("quote and backslash") << "a\"b\\c";
    QTest::newRow("semicolon, equals") << "x;y=z";
    QTest::newRow("leading at") << "@Variant(x)";
    QTest::newRow("cyrillic") << "Зелёный";
    QTest::newRow("beyond the BMP") << "U+1F600 \U0001F600";
    QTest::newRow("control characters") << "tab\there\nline\x01"
                                           "1";
    QTest::newRow("path") << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  }
  void valuesReadAsQtWritesThem() {
    QFETCH(QString, value);
    {
      QSettings qt(path(), QSettings::IniFormat);
      qt.setValue("Ports/COM7", value);
    }
    QCOMPARE(LookupSetting(AppName, "Ports", "COM7"), std::optional<QString>(value));
    QFile::remove(path());
    QVERIFY(SaveSetting(AppName, "Ports", "COM7", value));
    QSettings qt(path(), QSettings::IniFormat);
    QCOMPARE(qt.value("Ports/COM7").toString(), value);
  }

  // Hand-edited files: what Qt's reader makes of a comment after a value,
  // a byte-order mark, quotes, and lines that are no entry.
  void handWrittenLinesReadAsQtReadsThem_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("value");  // of [Ports] COM7
    QTest::newRow("comment after the value") << QByteArray("[Ports]\nCOM7=ttyUSB0 ; the counter\n") << "ttyUSB0";
    QTest::newRow("semicolon in quotes") << QByteArray("[Ports]\nCOM7=\"a;b\" ; c\n") << "a;b";
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[Ports]\r\nCOM7=ttyUSB1\r\n") << "ttyUSB1";
    QTest::newRow("blanks around") << QByteArray("[Ports]\n  COM7   =   ttyUSB2   \n") << "ttyUSB2";
    QTest::newRow("later line wins") << QByteArray("[Ports]\nCOM7=ttyUSB0\n[Ports]\nCOM7=ttyUSB3\n") << "ttyUSB3";
  }
  void handWrittenLinesReadAsQtReadsThem() {
    QFETCH(QByteArray, file);
    QFETCH(QString, value);
    writeFile(file);
    QCOMPARE(LookupSetting(AppName, "Ports", "COM7"), std::optional<QString>(value));
    QSettings qt(path(), QSettings::IniFormat);
    QCOMPARE(qt.value("Ports/COM7").toString(), value);
  }

  // A save rewrites the one line it changes; the user's comments, order and
  // blank lines stay, whatever wrote the file.
  void saveChangesOnlyItsLine_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("after");
    const QByteArray file = "; kept by hand\n[Ports]\n# the adapter\nCOM7 = ttyUSB3\nCOM1=\n\n[FORM]\nTop=15\n";
    QTest::newRow("value replaced in place")
        << file << "FORM"
        << "Top" << QByteArray("; kept by hand\n[Ports]\n# the adapter\nCOM7 = ttyUSB3\nCOM1=\n\n[FORM]\nTop=X\n");
    QTest::newRow("spacing before the value kept")
        << file << "Ports"
        << "COM7" << QByteArray("; kept by hand\n[Ports]\n# the adapter\nCOM7 = X\nCOM1=\n\n[FORM]\nTop=15\n");
    QTest::newRow("new key at the end of its section")
        << file << "Ports"
        << "COM2"
        << QByteArray("; kept by hand\n[Ports]\n# the adapter\nCOM7 = ttyUSB3\nCOM1=\nCOM2=X\n\n[FORM]\nTop=15\n");
    QTest::newRow("new section at the end") << file << "COMport"
                                            << "Value" << file + "\n[COMport]\nValue=X\n";
    QTest::newRow("Windows line ends kept") << QByteArray("[FORM]\r\nTop=1\r\nLeft=2\r\n") << "FORM"
                                            << "Left" << QByteArray("[FORM]\r\nTop=1\r\nLeft=X\r\n");
    QTest::newRow("no line end at the end") << QByteArray("[FORM]\nTop=1") << "FORM"
                                            << "Top" << QByteArray("[FORM]\nTop=X");
    QTest::newRow("comment after the value kept")
        << QByteArray("[Ports]\nCOM7 = ttyUSB0   ; the counter\n") << "Ports"
        << "COM7" << QByteArray("[Ports]\nCOM7 = X   ; the counter\n");
    QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF[FORM]\r\nTop=1\r\n") << "FORM"
                                          << "Top" << QByteArray("\xEF\xBB\xBF[FORM]\r\nTop=X\r\n");
    QTest::newRow("mixed line ends kept, each its own")
        << QByteArray("[FORM]\r\nTop=1\nLeft=2\r\nWidth=3\n") << "FORM"
        << "Left" << QByteArray("[FORM]\r\nTop=1\nLeft=X\r\nWidth=3\n");
    QTest::newRow("a new line ends as the one before it")
        << QByteArray("[A]\nx=1\n[FORM]\r\nTop=1\r\n") << "FORM"
        << "Left" << QByteArray("[A]\nx=1\n[FORM]\r\nTop=1\r\nLeft=X\r\n");
    QTest::newRow("CR alone ends a line") << QByteArray("[FORM]\rTop=1\rLeft=2\r") << "FORM"
                                          << "Top" << QByteArray("[FORM]\rTop=X\rLeft=2\r");
    QTest::newRow("CR CR LF keeps both CRs") << QByteArray("[FORM]\nTop=1\r\r\nLeft=2\n") << "FORM"
                                             << "Left" << QByteArray("[FORM]\nTop=1\r\r\nLeft=X\n");
    QTest::newRow("new section after a last line without an end")
        << QByteArray("[FORM]\r\nTop=1") << "Ports"
        << "COM7" << QByteArray("[FORM]\r\nTop=1\r\n\r\n[Ports]\r\nCOM7=X\r\n");
  }
  void saveChangesOnlyItsLine() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, after);
    writeFile(before);
    const QStringList keys = IniText(before).keys(section);
    QVERIFY(SaveSetting(AppName, section, key, "X"));
    QFile f(path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), after);
    // Unchanged, the text is written back byte for byte, and no other key
    // of the section changed its value.
    QCOMPARE(IniText(after).toBytes(), after);
    for (const QString& other : keys) {
      if (other != key)
        QCOMPARE(IniText(after).value(section, other), IniText(before).value(section, other));
    }
  }

  // Reading what was saved gives it back, whatever stands at the start of a
  // piece of the value: a U+FEFF there is a character, not a byte-order
  // mark to drop.
  void valuesComeBackAsSaved_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("U+FEFF at the start") << QStringView(u"\uFEFFboardU0").toString();
    QTest::newRow("U+FEFF alone") << QStringView(u"\uFEFF").toString();
    QTest::newRow("U+FEFF after an escape") << QStringView(u"a\t\uFEFFb").toString();
    QTest::newRow("U+FEFF after a comma") << QStringView(u"a,\uFEFFb").toString();
    QTest::newRow("U+FEFF after the opening quote") << QStringView(u"\uFEFF ").toString();
    QTest::newRow("U+FEFF after an escaped quote") << QStringView(u"\"\uFEFF").toString();
    QTest::newRow("CR and LF inside") << QString("a\rb\nc\r");
  }
  void valuesComeBackAsSaved() {
    QFETCH(QString, value);
    QVERIFY(SaveSetting(AppName, "Ports", "COM7", value));
    QCOMPARE(LookupSetting(AppName, "Ports", "COM7"), std::optional<QString>(value));
    QFile f(path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    QCOMPARE(IniText(written).value("Ports", "COM7"), std::optional<QString>(value));
    QCOMPARE(IniText(written).toBytes(), written);
  }

  // Hand-written, a U+FEFF after the "=" or a comma is part of the value.
  void aMarkInsideAValueIsKept_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("value");
    QTest::newRow("after the =") << QByteArray("COM7=\xEF\xBB\xBFx") << QStringView(u"\uFEFFx").toString();
    QTest::newRow("after blanks") << QByteArray("COM7 =  \xEF\xBB\xBFx") << QStringView(u"\uFEFFx").toString();
    QTest::newRow("after a comma") << QByteArray("COM7=a,\xEF\xBB\xBF") << QStringView(u"a,\uFEFF").toString();
    QTest::newRow("after a quote") << QByteArray("COM7=\"a\"\xEF\xBB\xBF") << QStringView(u"a\uFEFF").toString();
  }
  void aMarkInsideAValueIsKept() {
    QFETCH(QByteArray, line);
    QFETCH(QString, value);
    QCOMPARE(IniText("[Ports]\n" + line + "\n").value("Ports", "COM7"), std::optional<QString>(value));
  }

  // A store past the read limit is no store: it reads as empty, a save is
  // refused with one line, and the file stays as it is.
  void aFileOverTheLimitReadsAsEmptyAndIsKept() {
    QByteArray big = "[FORM]\nTop=7\n";
    while (big.size() <= SafeReadLimit)
      big += "; padding padding padding padding padding padding padding padding\n";
    writeFile(big);
    QCOMPARE(GetSetting(AppName, "FORM", "Top", "none"), QString("none"));
    QVERIFY(!SaveSetting(AppName, "FORM", "Top", "8"));
    QVERIFY(!SaveSetting(AppName, "FORM", "Left", "9"));
    QCOMPARE(m_warnings.size(), 1);
    QVERIFY2(m_warnings[0].contains(path()) && m_warnings[0].contains("larger than 1 MiB"),
             qPrintable(m_warnings[0]));
    QFile f(path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), big);
  }

  // What is not a regular file is neither opened by a read nor replaced by
  // a save; a save fails, tells why once, and touches nothing.
  void onlyARegularFileIsAStore_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"fifo", "socket", "folder", "device", "dangling", "fifo link", "device link"})
      QTest::newRow(kind) << QString(kind);
  }
  void onlyARegularFileIsAStore() {
    QFETCH(QString, kind);
    if (const QString why = testing::MakeThingAt(kind, path()); !why.isEmpty())
      QSKIP(qPrintable(why));
    const Entry before = entryAt(path());
    const Entry devNull = entryAt("/dev/null");
    const QStringList entries = folderEntries();

    // A FIFO without a writer blocks an open for reading: read on a thread
    // and, should it hang, free it by opening the other end.
    QString read;
    QThread* reader = QThread::create([&] { read = GetSetting(AppName, "FORM", "Top", "default"); });
    reader->start();
    const bool finished = reader->wait(5000);
    if (!finished) {
      const int fd = ::open(QFile::encodeName(path()).constData(), O_WRONLY | O_NONBLOCK);
      reader->wait();
      if (fd >= 0)
        ::close(fd);
    }
    delete reader;
    QVERIFY2(finished, "reading the store blocked");
    QCOMPARE(read, QString("default"));

    QVERIFY(!SaveSetting(AppName, "FORM", "Top", "1"));
    QVERIFY(!SaveSetting(AppName, "FORM", "Left", "2"));
    QCOMPARE(m_warnings.size(), 1);  // once per run
    QVERIFY2(m_warnings[0].contains(path()) &&
                 (m_warnings[0].contains("not a regular file") || m_warnings[0].contains("does not exist")),
             qPrintable(m_warnings[0]));
    QVERIFY(entryAt(path()) == before);
    QCOMPARE(folderEntries(), entries);
    QVERIFY(entryAt("/dev/null") == devNull);
    QVERIFY(QDir("/dev").entryList({"null.*"}, QDir::AllEntries | QDir::System).isEmpty());
  }

  // A store kept in a dotfiles folder: the file it links to is replaced,
  // the link stays a link.
  void aLinkToAFileKeepsWorking() {
    const QString dotfiles = m_dir.path() + "/dotfiles";
    QVERIFY(QDir().mkpath(dotfiles));
    QFile target(dotfiles + "/Kalden_Dostrel.ini");
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.write("; mine\n[FORM]\nTop=5\n");
    target.close();
    QVERIFY(QFile::link("../dotfiles/Kalden_Dostrel.ini", path()));
    QVERIFY(SaveSetting(AppName, "FORM", "Top", "6"));
    QCOMPARE(QFileInfo(path()).symLinkTarget(), target.fileName());
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), QByteArray("; mine\n[FORM]\nTop=6\n"));
    QCOMPARE(GetSetting(AppName, "FORM", "Top"), QString("6"));
    QCOMPARE(QDir(dotfiles).entryList(QDir::Files | QDir::Hidden), QStringList{"Kalden_Dostrel.ini"});
  }

  // What a writer killed at the wrong moment leaves as the lock file has no
  // holder, and neither has anything that is not a file: the save goes on.
  void aLockWithoutHolderIsTakenOver_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind :
         {"empty file", "dead holder's pid", "fifo", "folder", "socket", "dangling", "device link"})
      QTest::newRow(kind) << QString(kind);
  }
  void aLockWithoutHolderIsTakenOver() {
    QFETCH(QString, kind);
    const QString lock = path() + ".lock";
    if (kind == "empty file" || kind == "dead holder's pid") {
      QFile f(lock);
      QVERIFY(f.open(QIODevice::WriteOnly));
      if (kind != "empty file")
        f.write("999999\nkalden-send\nhost\n");
    } else if (const QString why = testing::MakeThingAt(kind, lock); !why.isEmpty()) {
      QSKIP(qPrintable(why));
    }
    const Entry devNull = entryAt("/dev/null");
    // A save that waited for a holder here would wait for none that could
    // let go: it gives up after a second, refused and with a warning, so
    // the save going through and nobody told shows the lock was taken over
    // at once (bench/settings_save.cpp measures what that costs). The
    // deadline only catches a save that waits and then takes over anyway.
    const QDeadlineTimer notHung(10000);
    QVERIFY(SaveSetting(AppName, "FORM", "Top", "7"));
    QVERIFY(!notHung.hasExpired());
    QCOMPARE(GetSetting(AppName, "FORM", "Top"), QString("7"));
    QVERIFY(m_warnings.isEmpty());
    QVERIFY(!QFileInfo::exists(lock) && !QFileInfo(lock).isSymLink());
    QVERIFY(entryAt("/dev/null") == devNull);
  }

  // A live writer is waited for, but not much longer than a second.
  void aLiveLockHolderIsWaitedForASecond() {
    QVERIFY(SaveSetting(AppName, "FORM", "Top", "1"));
    const int fd = ::open(QFile::encodeName(path() + ".lock").constData(), O_RDWR | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    auto closeLock = qScopeGuard([&] { ::close(fd); });
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!SaveSetting(AppName, "FORM", "Top", "2"));
    const qint64 waited = timer.elapsed();
    QVERIFY2(waited >= 1000 && waited < 10000, qPrintable(QString::number(waited)));
    QCOMPARE(m_warnings.size(), 1);
    QVERIFY2(m_warnings[0].contains(path() + ".lock"), qPrintable(m_warnings[0]));
    QCOMPARE(GetSetting(AppName, "FORM", "Top"), QString("1"));
    ::flock(fd, LOCK_UN);
    QVERIFY(SaveSetting(AppName, "FORM", "Top", "2"));
    QCOMPARE(GetSetting(AppName, "FORM", "Top"), QString("2"));
  }

  // Copies that a killed writer left are removed by the next save once they
  // are a minute old; younger ones may belong to a save under way.
  void leftoverCopiesAreRemoved() {
    const QDateTime old = QDateTime::currentDateTime().addSecs(-120);
    const QStringList names{"Kalden_Dostrel.ini.Ab3dE9", "Kalden_Dostrel.ini.young1", "Kalden_Dostrel.ini.backup",
                            "Other.ini.Zz9Zz9"};
    for (const QString& name : names) {
      QFile f(folder() + "/" + name);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("[FORM]\nTop=3\n");
      f.flush();
      if (name != "Kalden_Dostrel.ini.young1")
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    QVERIFY(SaveSetting(AppName, "FORM", "Top", "9"));
    QStringList left = folderEntries();
    left.sort();
    QCOMPARE(left, (QStringList{"Kalden_Dostrel.ini", "Kalden_Dostrel.ini.backup", "Kalden_Dostrel.ini.young1",
                                "Other.ini.Zz9Zz9"}));
  }

  // Without HOME (a service started with an empty environment) there is no
  // configuration folder: nothing is written at the root, the store reads
  // as empty, and the one warning says why.
  void noHomeKeepsNothing() {
    const QByteArray home = qgetenv("HOME");
    auto restore = qScopeGuard([&] { qputenv("HOME", home); });
    qunsetenv("XDG_CONFIG_HOME");
    for (const char* value : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
      if (value)
        qputenv("HOME", value);
      else
        qunsetenv("HOME");
      m_told = false;
      m_warnings.clear();
      const bool rootFileBefore = QFileInfo::exists("/.config/Kalden_Dostrel.ini");
      QVERIFY(SettingsFilePath(AppName).isEmpty());
      QVERIFY(!SaveSetting(AppName, "FORM", "Top", "1"));
      QCOMPARE(GetSetting(AppName, "FORM", "Top", "d"), QString("d"));
      QCOMPARE(QFileInfo::exists("/.config/Kalden_Dostrel.ini"), rootFileBefore);
      QCOMPARE(m_warnings.size(), 1);
      QVERIFY2(m_warnings[0].contains("HOME is not set"), qPrintable(m_warnings[0]));
    }
  }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
