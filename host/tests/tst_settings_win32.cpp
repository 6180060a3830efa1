// The settings store on Windows: the current user's registry, one subkey per
// section, every value a string.
#include <QSettings>
#include <QTest>

#include "host/Settings.h"

using namespace host;

namespace {
const QString root = QStringLiteral("HKEY_CURRENT_USER\\Software\\Kalden_Dostrel");
}

// The tests save through the store and inspect the registry with QSettings directly, or plant a
// value there and read it through the store.
class TestSettingsWin32 : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test and removes everything under root, so a test that expects a missing key
  // can't find one left by another.
  void init() { QSettings(root, QSettings::NativeFormat).remove(QString()); }
  // The wipe in init comes before a test, so the last test's values need this one.
  void cleanupTestCase() { init(); }

  void storeIsTheUsersRegistryKey() { QCOMPARE(SettingsFilePath(AppName), root); }

  void sectionsAreSubkeysAndValuesStrings() {
    QVERIFY(SaveSetting(AppName, "FORM", "Top", "1200"));
    QVERIFY(SaveSetting(AppName, "COMport", "Value", "COM3"));
    const QSettings form(root + "\\FORM", QSettings::NativeFormat);
    // The type is checked apart from the text, because toString would also turn a stored number
    // into "1200".
    QCOMPARE(form.value("Top").typeId(), QMetaType::QString);
    QCOMPARE(form.value("Top").toString(), QString("1200"));
    const QSettings app(root, QSettings::NativeFormat);
    // The comparison is ordered: COMport comes first although FORM was saved first.
    QCOMPARE(app.childGroups(), (QStringList{"COMport", "FORM"}));
    QCOMPARE(GetSetting(AppName, "COMport", "Value"), QString("COM3"));
  }

  void savedTextReadsBack_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("number") << "249";
    QTest::newRow("settings text with commas") << "2400,n,8,1";
    // An empty text that was saved must come back as a present value, not as a missing key.
    QTest::newRow("empty") << "";
    QTest::newRow("cyrillic") << QString::fromUtf8("Зелёный");
  }
  void savedTextReadsBack() {
    QFETCH(QString, value);
    QVERIFY(SaveSetting(AppName, "FORM", "InCombo1", value));
    const std::optional<QString> back = LookupSetting(AppName, "FORM", "InCombo1");
    QVERIFY(back.has_value());
    QCOMPARE(*back, value);
    // A second save under the same key must replace the first value.
    QVERIFY(SaveSetting(AppName, "FORM", "InCombo1", "other"));
    QCOMPARE(GetSetting(AppName, "FORM", "InCombo1"), QString("other"));
  }

  void missingKeyGivesTheDefault() {
    QCOMPARE(GetSetting(AppName, "FORM", "Left", "1000"), QString("1000"));
    QVERIFY(!LookupSetting(AppName, "COMport", "Value").has_value());
  }

  // A value put there by hand as a number is not one the program wrote.
  void valueThatIsNoStringCountsAsMissing() {
    // An int goes into the registry as a number, not a string, so the lookup must refuse it and
    // GetSetting falls back to "1000".
    QSettings(root + "\\FORM", QSettings::NativeFormat).setValue("Top", 1500);
    QVERIFY(!LookupSetting(AppName, "FORM", "Top").has_value());
    QCOMPARE(GetSetting(AppName, "FORM", "Top", "1000"), QString("1000"));
    // Saving over the number must leave a string: the result is now "1500", not the default.
    QVERIFY(SaveSetting(AppName, "FORM", "Top", "1500"));
    QCOMPARE(GetSetting(AppName, "FORM", "Top", "1000"), QString("1500"));
  }
};

QTEST_GUILESS_MAIN(TestSettingsWin32)
#include "tst_settings_win32.moc"
