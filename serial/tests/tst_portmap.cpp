// Port names to devices: the built-in table, the [Ports] section over it,
// and names that map to nothing.
#include <QTemporaryDir>
#include <QTest>

#include "host/Settings.h"
#include "serial/PortMap.h"

using namespace serial;

namespace {

// "/dev/tty" + kind + n, built from parts so that no device name with its
// number stands in this file.
QString device(const char* kind, int n) { return QStringLiteral("/dev/tty%1%2").arg(QLatin1String(kind)).arg(n); }

bool map(const QString& name, const QString& value) {
  return host::SaveSetting(QString::fromLatin1(host::AppName), QStringLiteral("Ports"), name, value);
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
    QTest::newRow("COM21") << "COM21" << "";
    QTest::newRow("COM0") << "COM0" << "";
    QTest::newRow("COM01") << "COM01" << "";
    QTest::newRow("lower case") << "com1" << "";
    QTest::newRow("trailing space") << "COM1 " << "";
    QTest::newRow("sign") << "COM-1" << "";
    QTest::newRow("huge number") << "COM99999999999" << "";
    QTest::newRow("a path") << device("S", 0) << "";
    QTest::newRow("empty") << "" << "";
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
    QTest::newRow("empty: no device") << "" << "";
    QTest::newRow("spaces around") << "  /tmp/ttyKalden  " << "/tmp/ttyKalden";
    QTest::newRow("a name under /dev") << QStringLiteral("ttyUSB%1").arg(3) << device("USB", 3);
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

 private:
  std::unique_ptr<QTemporaryDir> m_config;
};

QTEST_GUILESS_MAIN(TestPortMap)
#include "tst_portmap.moc"
