// The settings store: absent versus empty, damaged files, and what survives.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "host/Settings.h"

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

 private slots:
  void init() {
    QVERIFY(m_dir.isValid());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/cfg").toLocal8Bit());
    QFile::remove(path());
  }

  void fileLivesInTheConfigFolder() {
    QCOMPARE(path(), m_dir.path() + "/cfg/Kalden_Dostrel.ini");
  }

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
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
