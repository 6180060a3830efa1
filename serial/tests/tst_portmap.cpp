// Port names to devices: the built-in table, the [Ports] sections of the map
// files over it, and names that map to nothing.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "host/SafeFile.h"
#include "host/Settings.h"
#include "serial/PortMap.h"
#include "tests/support/ThingsInTheWay.h"

using namespace serial;

namespace {

// "/dev/tty" + kind + n, built from parts so that no device name with its
// number stands in this file.
QString device(const char* kind, int n) { return QStringLiteral("/dev/tty%1%2").arg(QLatin1String(kind)).arg(n); }

bool map(const QString& name, const QString& value) {
  return host::SaveSetting(QString::fromLatin1(host::AppName), QStringLiteral("Ports"), name, value).ok();
}

}  // namespace

class TestPortMap : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    m_config.reset(new QTemporaryDir);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
  }

  void builtInTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("COM1") << "COM1" << device("S", 0);
    QTest::newRow("COM4") << "COM4" << device("S", 3);
    QTest::newRow("COM5") << "COM5" << device("USB", 0);
    QTest::newRow("COM12") << "COM12" << device("USB", 7);
    QTest::newRow("COM13") << "COM13" << device("ACM", 0);
    QTest::newRow("COM20") << "COM20" << device("ACM", 7);
    QTest::newRow("COM21") << "COM21"
                           << "";
    QTest::newRow("COM0") << "COM0"
                          << "";
    QTest::newRow("COM01") << "COM01"
                           << "";
    QTest::newRow("lower case") << "com1"
                                << "";
    QTest::newRow("trailing space") << "COM1 "
                                    << "";
    QTest::newRow("sign") << "COM-1"
                          << "";
    QTest::newRow("huge number") << "COM99999999999"
                                 << "";
    QTest::newRow("a path") << device("S", 0) << "";
    QTest::newRow("empty") << ""
                           << "";
  }
  void builtInTable() {
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(DevicePath(name), path);
  }

  void portsSectionOverridesTheTable_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("path");
    QTest::newRow("by-id link") << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
                                << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    QTest::newRow("empty: no device") << ""
                                      << "";
    QTest::newRow("spaces around") << "  /tmp/ttyKalden  "
                                   << "/tmp/ttyKalden";
    QTest::newRow("a name under /dev") << "boardU"
                                       << "/dev/boardU";
  }
  void portsSectionOverridesTheTable() {
    QFETCH(QString, value);
    QFETCH(QString, path);
    QVERIFY(map("COM7", value));
    QCOMPARE(DevicePath("COM7"), path);
    QCOMPARE(DevicePath("COM6"), device("USB", 1));  // others keep the table
  }

  void mappingGivesNamesBeyondTheTable() {
    QVERIFY(map("COM42", "/tmp/ttyKalden"));
    QCOMPARE(DevicePath("COM42"), QString("/tmp/ttyKalden"));
    QVERIFY(map("com3", "/tmp/ttyKalden"));
    QCOMPARE(DevicePath("com3"), QString());  // still not a port name
  }

  // The user's map over the machine's over the old [Ports], name by name;
  // each file that names the port decides, even with an empty value.
  void mapFilesAreLayered_data() {
    QTest::addColumn<QString>("user");  // the value in each file; "-" for no entry
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("from");  // "user", "site", "old" or "built-in"
    QTest::newRow("user wins") << "boardU"
                               << "boardS"
                               << "boardO"
                               << "/dev/boardU"
                               << "user";
    QTest::newRow("site below user") << "-"
                                     << "boardS"
                                     << "boardO"
                                     << "/dev/boardS"
                                     << "site";
    QTest::newRow("old store last") << "-"
                                    << "-"
                                    << "boardO"
                                    << "/dev/boardO"
                                    << "old";
    QTest::newRow("user's empty entry: no device") << ""
                                                   << "boardS"
                                                   << "-"
                                                   << ""
                                                   << "user";
    QTest::newRow("site's empty entry: no device") << "-"
                                                   << ""
                                                   << "boardO"
                                                   << ""
                                                   << "site";
    QTest::newRow("none: the built-in table") << "-"
                                              << "-"
                                              << "-" << device("USB", 2) << "built-in";
  }
  void mapFilesAreLayered() {
    QFETCH(QString, user);
    QFETCH(QString, site);
    QFETCH(QString, old);
    QFETCH(QString, path);
    QFETCH(QString, from);
    const PortMapFiles files{m_config->filePath("kalden/ports.ini"), m_config->filePath("etc/ports.ini"),
                             m_config->filePath("Kalden_Dostrel.ini")};
    auto write = [](const QString& file, const QString& value) {
      QVERIFY(QDir().mkpath(QFileInfo(file).path()));
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("; a comment\n[Ports]\nCOM6=boardX\n");
      if (value != "-")
        f.write("COM7=" + value.toUtf8() + "\n");
    };
    write(files.user, user);
    write(files.site, site);
    write(files.oldStore, old);
    const PortMapping m = MapPortName("COM7", files);
    QCOMPARE(m.device, path);
    const QString file = from == "user"   ? files.user
                         : from == "site" ? files.site
                         : from == "old"  ? files.oldStore
                                          : "";
    QCOMPARE(m.file, file);
    QCOMPARE(m.source, from == "built-in" ? PortMapping::Source::BuiltIn : PortMapping::Source::Settings);
  }

  // The user's file by default lives in the configuration folder, and the
  // old [Ports] still maps a name when nothing else does.
  void defaultFilesAndTheOldPlace() {
    const PortMapFiles files = DefaultPortMapFiles();
    QCOMPARE(files.user, m_config->path() + "/kalden/ports.ini");
    QCOMPARE(files.site, QString("/etc/kalden/ports.ini"));
    QCOMPARE(files.oldStore, m_config->path() + "/Kalden_Dostrel.ini");
    QVERIFY(map("COM8", "boardA"));
    if (!QFileInfo::exists(files.site))
      QCOMPARE(DevicePath("COM8"), QString("/dev/boardA"));
  }

  // Each map file, the site's among them, with something else in its
  // place: the look-up ends at once, the next file decides, and the thing
  // is told in one line however often it is passed.
  void aThingInPlaceOfAMapFileIsPassedOver_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    for (const char* file : {"user", "site", "old"}) {
      for (const char* kind : testing::ThingKinds)
        QTest::addRow("%s, %s", file, kind) << QString(file) << QString(kind);
    }
  }
  void aThingInPlaceOfAMapFileIsPassedOver() {
    QFETCH(QString, file);
    QFETCH(QString, kind);
    const PortMapFiles files{m_config->filePath("user.ini"), m_config->filePath("site.ini"),
                             m_config->filePath("old.ini")};
    const QStringList order = files.inOrder();
    const qsizetype at = QStringList{"user", "site", "old"}.indexOf(file);
    // The files before the thing do not name COM7, so that it is read; the
    // ones after it each map COM7 to a device of their own.
    for (qsizetype i = 0; i < order.size(); ++i) {
      QFile f(order[i]);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(i < at ? "[Ports]\nCOM8=x\n" : "[Ports]\nCOM7=" + QFileInfo(order[i]).baseName().toUtf8() + "\n");
    }
    QVERIFY(QFile::remove(order[at]));
    if (const QString why = testing::MakeThingAt(kind, order[at]); !why.isEmpty())
      QSKIP(qPrintable(why));
    const QString expected = at + 1 < order.size() ? "/dev/" + QFileInfo(order[at + 1]).baseName()
                                                   : BuiltInDevice(7);
    // Every lookup names the refused file; whoever tells of it does so once.
    host::IgnoredFileLines told("kalden");
    QStringList lines;
    for (int i = 0; i < 3; ++i) {
      const PortMapping m = MapPortName("COM7", files);
      QCOMPARE(m.device, expected);
      QCOMPARE(m.passedOver.size(), 1);
      QCOMPARE(m.passedOver[0].path, order[at]);
      QVERIFY(!m.passedOver[0].why.isEmpty());
      lines += told.take(m.passedOver);
    }
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith("kalden: ignoring " + order[at] + ": "), qPrintable(lines[0]));
  }

  // The places are kept between opens, but never past a change of the
  // variables they come from.
  void defaultFilesFollowTheEnvironment() {
    const QByteArray home = qgetenv("HOME");
    const auto restore = qScopeGuard([&] {
      qputenv("HOME", home);
      qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    });
    QCOMPARE(DefaultPortMapFiles().user, m_config->path() + "/kalden/ports.ini");
    qputenv("XDG_CONFIG_HOME", "/elsewhere");
    QCOMPARE(DefaultPortMapFiles().user, QString("/elsewhere/kalden/ports.ini"));
    QCOMPARE(DefaultPortMapFiles().oldStore, QString("/elsewhere/Kalden_Dostrel.ini"));
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", "/home/tech");
    QCOMPARE(DefaultPortMapFiles().user, QString("/home/tech/.config/kalden/ports.ini"));
    qputenv("HOME", "/home/other");
    QCOMPARE(DefaultPortMapFiles().user, QString("/home/other/.config/kalden/ports.ini"));
    qunsetenv("HOME");
    QCOMPARE(DefaultPortMapFiles().user, QString());
  }

 private:
  std::unique_ptr<QTemporaryDir> m_config;
};

QTEST_GUILESS_MAIN(TestPortMap)
#include "tst_portmap.moc"
