// The main window end to end, offscreen: start-up restores and writes back
// the settings, the port list follows the port map, and the send button
// delivers the frame to a pseudo-terminal standing in for a board.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QToolTip>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include "app/SessionEnd.h"
#include "app/WindowPort.h"
#include "app/frmSerial.h"
#include "controls/ButSam/ButSam.h"
#include "controls/InCombo/InCombo.h"
#include "host/MsgBox.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/StandardErrorCapture.h"
#include "host/Settings.h"
#include "host/Timer.h"
#include "host/gui/Metrics.h"
#include "host/widgets/Shape.h"
#include "serial/PortMap.h"
#include "serial/PosixSerial.h"
#include "serial/SerialPort.h"
#include "serial/SendLog.h"
#include "serial/PortWatcher.h"
#include "tests/support/PtyPair.h"
#include "WindowHome.h"

namespace {

const QString App = QString::fromLatin1(host::AppName);

QString unavailable(const QString& name) {
  return QStringLiteral("Com Порт ") + name +
         QStringLiteral(" не доступен. Проверьте правильность выбора COM порта!");
}

// True while the thread sleeps in a call that waits for a device or for
// time, as a write does while its line is stopped.
bool threadIsWaiting(pid_t tid) {
  QFile f(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
  if (!f.open(QIODevice::ReadOnly))
    return false;
  bool ok = false;
  const long call = f.readAll().split(' ').value(0).trimmed().toLong(&ok);
  if (!ok)
    return false;  // "running"
  for (const long waiting : {
#ifdef SYS_poll
           long(SYS_poll),
#endif
#ifdef SYS_select
           long(SYS_select),
#endif
           long(SYS_ppoll), long(SYS_pselect6), long(SYS_nanosleep), long(SYS_clock_nanosleep)})
    if (call == waiting)
      return true;
  return false;
}

// Runs the process as another user until it ends; only root can, and root
// can come back because its real and saved ids stay 0.
class EffectiveUser {
 public:
  EffectiveUser(uid_t uid, gid_t gid) {
    m_groups.resize(::getgroups(0, nullptr));
    if (::getgroups(int(m_groups.size()), m_groups.data()) < 0)
      return;
    m_ok = ::setgroups(0, nullptr) == 0 && ::setegid(gid) == 0 && ::seteuid(uid) == 0;
  }
  ~EffectiveUser() {
    if (::seteuid(0) != 0 || ::setegid(0) != 0 || ::setgroups(m_groups.size(), m_groups.data()) != 0)
      qFatal("cannot return to root");
  }
  bool ok() const { return m_ok; }

 private:
  std::vector<gid_t> m_groups;
  bool m_ok = false;
};

QString stored(const char* section, const char* key) {
  return host::LookupSetting(App, QString::fromLatin1(section), QString::fromLatin1(key))
      .value_or(QStringLiteral("<absent>"));
}

void store(const char* section, const char* key, const QString& value) {
  QVERIFY(host::SaveSetting(App, QString::fromLatin1(section), QString::fromLatin1(key), value));
}

}  // namespace

class TestFrmSerial : public QObject {
  Q_OBJECT
  std::unique_ptr<testing::WindowHome> m_home;
  std::unique_ptr<testing::PtyPair> m_pty;

 private slots:
  void init() {
    // No real device is ever probed: every COM name maps to nothing unless
    // a test points it at a pseudo-terminal.
    m_home = std::make_unique<testing::WindowHome>();
    QVERIFY(m_home->ok());
    // The slave stays open here too, so the line stays up between sends.
    m_pty = std::make_unique<testing::PtyPair>(testing::PtyPair::Slave::KeptOpen);
    if (!m_pty->ok())
      QSKIP("openpty is not available");
    store("Ports", "COM3", m_pty->slavePath());
  }

  void cleanup() {
    m_pty.reset();
    m_home.reset();
  }

  // A store that cannot be written (a folder by its name) neither stops nor
  // stalls the window: it starts with the defaults, says so in one line on
  // standard error for the whole run, and shows no box for it.
  void aStoreThatCannotBeSavedIsToldOnceWithoutABox() {
    // The port map moves to the user's own file; the store becomes a folder.
    QVERIFY(QDir().mkpath(m_home->dir.filePath("kalden")));
    QFile map(m_home->dir.filePath("kalden/ports.ini"));
    QVERIFY(map.open(QIODevice::WriteOnly));
    map.write("[Ports]\n");
    for (int n = 1; n <= 20; ++n)
      map.write(QByteArray("COM") + QByteArray::number(n) + "=\n");
    map.close();
    const QString file = host::SettingsFilePath(App);
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir().mkpath(file));
    testing::StandardErrorCapture standardError;
    QVERIFY(standardError.ok());
    {
      frmSerial w;
      QCOMPARE(testing::Child<QLineEdit>(w, "txt(2)")->text(), QString("FF D0 02 00 32 00 FA FD"));
      testing::Child<InCombo>(w, "InCombo1")->setListIndex(4);
      QCOMPARE(testing::Child<QLineEdit>(w, "txt(2)")->text(), QString("FF D0 05 00 32 00 FA FD"));
      w.close();
    }
    QVERIFY(m_home->sink.entries().isEmpty());
    const QStringList warnings = standardError.lines();
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].contains(file) && warnings[0].contains("a folder, not a regular file"),
             qPrintable(warnings[0]));
    QVERIFY(QFileInfo(file).isDir());
  }

  void firstStartShowsTheDefaultFrame() {
    frmSerial w;
    QCOMPARE(w.windowTitle(), QString("KALDEN SEND VELUNORA"));
    QCOMPARE(testing::Child<InCombo>(w, "InCombo4")->Text(), QString("D0"));
    QCOMPARE(testing::Child<InCombo>(w, "InCombo1")->Text(), QString("Зелёный"));
    QCOMPARE(testing::Child<InCombo>(w, "InCombo2")->Text(), QString("250"));
    QCOMPARE(testing::Child<InCombo>(w, "InCombo3")->Text(), QString("50"));
    QCOMPARE(testing::Child<QLineEdit>(w, "txt(2)")->text(), QString("FF D0 02 00 32 00 FA FD"));
    QCOMPARE(testing::Child<InCombo>(w, "Combo1")->Text(), QString());
    QCOMPARE(testing::Child<InCombo>(w, "Combo1")->ListCount(), 1);  // COM3, the pseudo-terminal
    QCOMPARE(w.PortSettings(), QString("2400,n,8,1"));
    QCOMPARE(testing::Child<host::Shape>(w, "Pic")->FillColor(), frmSerial::IndicatorGrey);
    QCOMPARE(w.size(), QSize(host::TwipsToPixelsX(5010), host::TwipsToPixelsY(1980)));

    // The restores wrote the positions back; the position and port wait for a close or a pick.
    QCOMPARE(stored("FORM", "InCombo1"), QString("1"));
    QCOMPARE(stored("FORM", "InCombo2"), QString("249"));
    QCOMPARE(stored("FORM", "InCombo3"), QString("50"));
    QCOMPARE(stored("FORM", "Top"), QString("<absent>"));
    QCOMPARE(stored("FORM", "Left"), QString("<absent>"));
    QCOMPARE(stored("COMport", "Value"), QString("<absent>"));
    QVERIFY(m_home->sink.entries().isEmpty());
  }

  void storedPositions_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("writtenBack");
    QTest::newRow("colour 7 names no item") << "InCombo1"
                                            << "7"
                                            << "FF D0  00 32 00 FA FD"
                                            << "7";
    QTest::newRow("colour -1") << "InCombo1"
                               << "-1"
                               << "FF D0  00 32 00 FA FD"
                               << "-1";
    QTest::newRow("colour white") << "InCombo1"
                                  << "6"
                                  << "FF D0 07 00 32 00 FA FD"
                                  << "6";
    QTest::newRow("colour not a number") << "InCombo1"
                                         << "abc"
                                         << "FF D0 02 00 32 00 FA FD"
                                         << "1";
    QTest::newRow("colour beyond 16 bits") << "InCombo1"
                                           << "70000"
                                           << "FF D0 02 00 32 00 FA FD"
                                           << "1";
    QTest::newRow("brightness 1") << "InCombo2"
                                  << "0"
                                  << "FF D0 02 00 32 00 01 FD"
                                  << "0";
    QTest::newRow("brightness 250 is no item") << "InCombo2"
                                               << "250"
                                               << "FF D0 02 00 32 00  FD"
                                               << "250";
    QTest::newRow("places 1200") << "InCombo3"
                                 << "1200"
                                 << "FF D0 02 04 B0 00 FA FD"
                                 << "1200";
    QTest::newRow("places 1201 is no item") << "InCombo3"
                                            << "1201"
                                            << "FF D0 02  00 FA FD"
                                            << "1201";
    QTest::newRow("places garbage") << "InCombo3"
                                    << "\x01\x02"
                                    << "FF D0 02 00 32 00 FA FD"
                                    << "50";
  }
  void storedPositions() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, frame);
    QFETCH(QString, writtenBack);
    store("FORM", key.toLatin1().constData(), value);
    frmSerial w;
    QCOMPARE(testing::Child<QLineEdit>(w, "txt(2)")->text(), frame);
    QCOMPARE(stored("FORM", key.toLatin1().constData()), writtenBack);
  }

  void windowPositionBounds_data() {
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("left");
    QTest::addColumn<int>("expectTop");
    QTest::addColumn<int>("expectLeft");
    const int sw = host::ScreenWidth();
    const int sh = host::ScreenHeight();
    QTest::newRow("defaults") << ""
                              << "" << 1000 << 1000;
    QTest::newRow("inside") << "1500"
                            << "3000" << 1500 << 3000;
    QTest::newRow("left at screen width stays") << "600" << QString::number(sw) << 600 << sw;
    QTest::newRow("left beyond screen width") << "600" << QString::number(sw + 15) << 600 << 1000;
    QTest::newRow("top beyond screen height") << QString::number(sh + 15) << "600" << 1000 << 600;
    QTest::newRow("negative top") << "-15"
                                  << "600" << 1000 << 600;
    QTest::newRow("not numbers") << "x"
                                 << "1e999" << 1000 << 1000;
  }
  void windowPositionBounds() {
    QFETCH(QString, top);
    QFETCH(QString, left);
    QFETCH(int, expectTop);
    QFETCH(int, expectLeft);
    if (!top.isEmpty())
      store("FORM", "Top", top);
    if (!left.isEmpty())
      store("FORM", "Left", left);
    {
      frmSerial w;
      w.close();
    }
    const double tx = host::TwipsPerPixelX(), ty = host::TwipsPerPixelY();
    QVERIFY(qAbs(stored("FORM", "Top").toDouble() - expectTop) <= ty);
    QVERIFY(qAbs(stored("FORM", "Left").toDouble() - expectLeft) <= tx);
  }

  void savedPortIsRestoredOnlyWhenPresent_data() {
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("shown");
    QTest::newRow("present") << "COM3"
                             << "COM3";
    QTest::newRow("other case") << "com3"
                                << "";
    QTest::newRow("absent port") << "COM4"
                                 << "";
    QTest::newRow("none") << ""
                          << "";
  }
  void savedPortIsRestoredOnlyWhenPresent() {
    QFETCH(QString, saved);
    QFETCH(QString, shown);
    store("COMport", "Value", saved);
    frmSerial w;
    InCombo* ports = testing::Child<InCombo>(w, "Combo1");
    QCOMPARE(ports->Text(), shown);
    QCOMPARE(ports->ListIndex(), -1);
    QCOMPARE(w.PortFound(), quint8(shown.isEmpty() ? 0 : 1));
    QCOMPARE(stored("COMport", "Value"), saved);
  }

  void portListHoldsPresentPortsInOrder() {
    testing::PtyPair first;
    QVERIFY(first.ok());
    store("Ports", "COM12", first.slavePath());
    store("Ports", "COM1", m_pty->slavePath());
    store("Ports", "COM21", first.slavePath());  // never probed
    frmSerial w;
    InCombo* ports = testing::Child<InCombo>(w, "Combo1");
    QStringList items;
    for (int i = 0; i < ports->ListCount(); ++i)
      items << ports->List(i);
    QCOMPARE(items, (QStringList{"COM1", "COM3", "COM12"}));
  }

  // An adapter plugged in or pulled out after start-up: the list follows,
  // the text shown stays, and no Click (so no save) is raised.
  void portListFollowsTheDevices() {
    store("COMport", "Value", "COM3");
    frmSerial w;
    InCombo* ports = testing::Child<InCombo>(w, "Combo1");
    QSignalSpy clicks(ports, &InCombo::Click);
    testing::PtyPair plugged;
    QVERIFY(plugged.ok());
    store("Ports", "COM7", plugged.slavePath());
    store("Ports", "COM3", QString());  // the board's adapter is gone
    auto* watcher = w.findChild<serial::PortWatcher*>();
    QVERIFY(watcher);
    emit watcher->portsChanged();
    QCOMPARE(ports->ListCount(), 1);
    QCOMPARE(ports->List(0), QString("COM7"));
    QCOMPARE(ports->Text(), QString("COM3"));
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(stored("COMport", "Value"), QString("COM3"));
    // A send to the port that vanished fails with the usual two messages.
    emit testing::Child<ButSam>(w, "BTNSend_Click")->Click();
    QCOMPARE(m_home->sink.entries().size(), 2);
    QCOMPARE(m_home->sink.entries()[1].text, QString("COM3 Порт не доступен"));
  }

  // "kalden ports map COM6 /dev/pts/N" while the window is open: the list
  // takes COM6 in by itself, and lets it go when the pseudo-terminal goes.
  void portListFollowsAMapEditAndTheMappedDevice() {
    frmSerial w;
    InCombo* ports = testing::Child<InCombo>(w, "Combo1");
    auto listed = [ports] {
      QStringList items;
      for (int i = 0; i < ports->ListCount(); ++i)
        items << ports->List(i);
      return items;
    };
    QCOMPARE(listed(), QStringList{"COM3"});
    auto board = std::make_unique<testing::PtyPair>();
    QVERIFY(board->ok());
    QVERIFY(serial::EditUserPortMap("COM6", board->slavePath()));
    QTRY_COMPARE_WITH_TIMEOUT(listed(), (QStringList{"COM3", "COM6"}), 20000);
    const QString path = board->slavePath();
    board.reset();
    // Another program may take the freed number at once: then COM6 rightly
    // stays. The list must say what is there.
    QTRY_VERIFY_WITH_TIMEOUT(listed().contains("COM6") == QFileInfo::exists(path), 20000);
  }

  void portPickIsSaved() {
    frmSerial w;
    InCombo* ports = testing::Child<InCombo>(w, "Combo1");
    ports->setListIndex(0);
    QCOMPARE(stored("COMport", "Value"), QString("COM3"));
  }

  // The tooltip over the port list names the device behind the shown name
  // and the adapter that sysfs describes (a fake sysfs here).
  void portToolTipNamesTheDeviceAndAdapter_data() {
    QTest::addColumn<QString>("sysfs");    // what the fake sysfs holds for the device
    QTest::addColumn<bool>("viaLink");     // COM3 maps to a link to the device, as a by-id name
    QTest::addColumn<QString>("adapter");  // after "device, "; empty: the device alone
    QTest::newRow("maker and model") << "named" << false << "FTDI FT232R USB UART";
    QTest::newRow("through a by-id link") << "named" << true << "FTDI FT232R USB UART";
    QTest::newRow("only the ids") << "ids" << false << "USB 0403:6001";
    QTest::newRow("not on USB") << "none" << false << "";
  }
  void portToolTipNamesTheDeviceAndAdapter() {
    QFETCH(QString, sysfs);
    QFETCH(bool, viaLink);
    QFETCH(QString, adapter);
    QTemporaryDir root;
    const QDir r(root.path());
    // tty/<name>/device leads to the usb-serial port; its USB device, with
    // the strings, is two levels up.
    const QString usbDevice = r.filePath("devices/usb1/1-1");
    QVERIFY(r.mkpath("devices/usb1/1-1/1-1:1.0/ttyUSB0"));
    auto write = [&](const char* file, const char* text) {
      QFile f(usbDevice + "/" + file);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(text);
    };
    if (sysfs != "none") {
      write("idVendor", "0403\n");
      write("idProduct", "6001\n");
    }
    if (sysfs == "named") {
      write("manufacturer", "FTDI\n");
      write("product", "FT232R USB UART\n");
    }
    const QString ttyName = QFileInfo(m_pty->slavePath()).fileName();
    QVERIFY(r.mkpath("tty/" + ttyName));
    QVERIFY(QFile::link(usbDevice + "/1-1:1.0/ttyUSB0", r.filePath("tty/" + ttyName + "/device")));
    serial::posix::Paths paths;
    paths.sysfsTtyRoot = r.filePath("tty");
    app::WindowPort().setBackend(std::make_unique<serial::posix::PosixBackend>(paths));
    const auto restore = qScopeGuard([] { app::WindowPort().setBackend(serial::CreateBackend()); });
    if (viaLink) {
      QVERIFY(QFile::link(m_pty->slavePath(), r.filePath("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0")));
      store("Ports", "COM3", r.filePath("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
    }
    store("COMport", "Value", "COM3");

    frmSerial w;
    InCombo* ports = testing::Child<InCombo>(w, "Combo1");
    QCOMPARE(ports->toolTip(), adapter.isEmpty() ? m_pty->slavePath() : m_pty->slavePath() + ", " + adapter);
  }

  // The tooltip follows the name shown: a pick, a name typed into the box
  // (seen when the tooltip is about to show), and the list refreshing as
  // adapters come and go.
  void portToolTipFollowsTheShownName() {
    testing::PtyPair other;
    QVERIFY(other.ok());
    store("Ports", "COM7", other.slavePath());
    frmSerial w;
    InCombo* ports = testing::Child<InCombo>(w, "Combo1");
    QCOMPARE(ports->Text(), QString());
    QCOMPARE(ports->toolTip(), QString());

    ports->setListIndex(0);  // COM3
    QCOMPARE(ports->toolTip(), m_pty->slavePath());

    auto* field = ports->findChild<QLineEdit*>("Text1");
    QVERIFY(field);
    field->selectAll();
    QTest::keyClicks(field, "COM7");
    QCOMPARE(ports->Text(), QString("COM7"));
    // The pointer rests on the text field, which passes the request on.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), field->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(field, &hover);
    QCOMPARE(ports->toolTip(), other.slavePath());
    QCOMPARE(QToolTip::text(), other.slavePath());
    QToolTip::hideText();

    store("Ports", "COM7", m_pty->slavePath());  // the adapters swapped
    emit w.findChild<serial::PortWatcher*>()->portsChanged();
    QCOMPARE(ports->toolTip(), m_pty->slavePath());
    store("Ports", "COM7", QString());  // unplugged and unmapped
    emit w.findChild<serial::PortWatcher*>()->portsChanged();
    QCOMPARE(ports->toolTip(), QString());
  }

  void sendDeliversTheFrameAndLightsGreen() {
    store("COMport", "Value", "COM3");
    frmSerial w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* button = testing::Child<ButSam>(w, "BTNSend_Click");
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());

    QCOMPARE(m_pty->readAll(1000, 8), QByteArray::fromHex("FFD002003200FAFD"));
    auto* light = testing::Child<host::Shape>(w, "Pic");
    QCOMPARE(light->FillColor(), frmSerial::IndicatorGreen);
    QVERIFY(testing::Child<QLineEdit>(w, "txt(2)")->isEnabled());
    QVERIFY(m_pty->slaveIsFree());
    QVERIFY(m_home->sink.entries().isEmpty());

    // The line settings the board sees.
    termios t{};
    QCOMPARE(::tcgetattr(m_pty->slave(), &t), 0);
    QCOMPARE(cfgetospeed(&t), speed_t(B2400));
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(t.c_cflag & (PARENB | CSTOPB), tcflag_t(0));

    QTRY_COMPARE_WITH_TIMEOUT(light->FillColor(), frmSerial::IndicatorGrey, 3000);
    QVERIFY(!w.findChild<host::Timer*>("Timer1")->Enabled());
  }

  void twoPressesEachOpenAndClose() {
    store("COMport", "Value", "COM3");
    frmSerial w;
    auto* button = testing::Child<ButSam>(w, "BTNSend_Click");
    for (int i = 0; i < 2; ++i) {
      emit button->Click();
      QCOMPARE(m_pty->readAll(1000, 8), QByteArray::fromHex("FFD002003200FAFD"));
      QVERIFY(m_pty->slaveIsFree());
    }
    QVERIFY(m_home->sink.entries().isEmpty());
  }

  // A FIFO where the user's port map belongs: the port list and each press
  // go on with the old store's map, and the FIFO is told of once for the
  // run, on standard error, with no box: when the list is made, or when it
  // comes later, at the first press.
  void aRefusedPortMapIsToldOnceOverTwoSends_data() {
    QTest::addColumn<bool>("beforeTheStart");
    QTest::newRow("there at the start") << true;
    QTest::newRow("put there later") << false;
  }
  void aRefusedPortMapIsToldOnceOverTwoSends() {
    QFETCH(bool, beforeTheStart);
    store("COMport", "Value", "COM3");
    const QString fifo = m_home->dir.filePath("kalden/ports.ini");
    QVERIFY(QDir().mkpath(QFileInfo(fifo).path()));
    const auto makeFifo = [&] { return ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0; };
    if (beforeTheStart)
      QVERIFY(makeFifo());
    testing::StandardErrorCapture standardError;
    QVERIFY(standardError.ok());
    frmSerial w;
    QCOMPARE(testing::Child<InCombo>(w, "Combo1")->Text(), QString("COM3"));
    QCOMPARE(standardError.lines().size(), beforeTheStart ? 1 : 0);
    if (!beforeTheStart)
      QVERIFY(makeFifo());
    for (int i = 0; i < 2; ++i) {
      emit testing::Child<ButSam>(w, "BTNSend_Click")->Click();
      QCOMPARE(m_pty->readAll(1000, 8), QByteArray::fromHex("FFD002003200FAFD"));
    }
    QVERIFY(m_home->sink.entries().isEmpty());
    const QStringList lines = standardError.lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(QCoreApplication::applicationName() + ": ignoring " + fifo + ": ") &&
                 lines[0].contains("FIFO"),
             qPrintable(lines[0]));
  }

  // A FIFO where the send log belongs: each press sends all the same, and
  // the log is told of once for the run, on standard error, with no box.
  void anUnwritableSendLogIsToldOnceOverTwoSends() {
    store("COMport", "Value", "COM3");
    const QString fifo = serial::SendLogPath();
    QVERIFY(QDir().mkpath(QFileInfo(fifo).path()));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    testing::StandardErrorCapture standardError;
    QVERIFY(standardError.ok());
    frmSerial w;
    for (int i = 0; i < 2; ++i) {
      emit testing::Child<ButSam>(w, "BTNSend_Click")->Click();
      QCOMPARE(m_pty->readAll(1000, 8), QByteArray::fromHex("FFD002003200FAFD"));
    }
    QVERIFY(m_home->sink.entries().isEmpty());
    const QStringList lines = standardError.lines();
    QCOMPARE(lines, QStringList{QCoreApplication::applicationName() + ": cannot write the send log " + fifo +
                                ": it is a FIFO, not a regular file (sending goes on without it)"});
  }

  void everySendIsLogged() {
    store("COMport", "Value", "COM3");
    const qsizetype before = serial::ReadSendLog().lines.size();
    frmSerial w;
    emit testing::Child<ButSam>(w, "BTNSend_Click")->Click();
    QCOMPARE(m_pty->readAll(1000, 8), QByteArray::fromHex("FFD002003200FAFD"));
    testing::Child<InCombo>(w, "Combo1")->setText("COM19");  // maps to no device
    emit testing::Child<ButSam>(w, "BTNSend_Click")->Click();
    const QStringList log = serial::ReadSendLog().lines.mid(before);
    QCOMPARE(log.size(), 2);
    QVERIFY2(log[0].contains(" window COM3 " + m_pty->slavePath() + " [FF D0 02 00 32 00 FA FD] 8/8 sent"),
             qPrintable(log[0]));
    QVERIFY2(log[1].contains(" window COM19 ") &&
                 log[1].endsWith("[FF D0 02 00 32 00 FA FD] 0/8 no device mapped"),
             qPrintable(log[1]));
  }

  void emptyPortBoxGivesTwoMessages() {
    frmSerial w;
    emit testing::Child<ButSam>(w, "BTNSend_Click")->Click();
    QCOMPARE(m_home->sink.entries().size(), 2);
    const QString cause = "порт не выбран: выберите один из имеющихся портов (COM1, COM2, …)";
    QCOMPARE(m_home->sink.entries()[1], (host::RecordingSink::Entry{" Порт не доступен", 0, cause}));
    QCOMPARE(m_home->sink.entries()[0].details, cause);
    QCOMPARE(testing::Child<host::Shape>(w, "Pic")->FillColor(), frmSerial::IndicatorGrey);
    QVERIFY(testing::Child<QLineEdit>(w, "txt(2)")->isEnabled());
    QVERIFY(!w.findChild<host::Timer*>("Timer1")->Enabled());
  }

  void portHeldByAnotherProgramIsNotAvailable() {
    store("COMport", "Value", "COM3");
    frmSerial w;
    const int holder = ::open(m_pty->slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(holder >= 0);
    QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
    emit testing::Child<ButSam>(w, "BTNSend_Click")->Click();
    ::close(holder);
    QCOMPARE(m_home->sink.texts(), (QStringList{unavailable("COM3"), "COM3 Порт не доступен"}));
    // Both boxes offer who holds the port, and which program that is.
    const QString cause = QString("%1 занят программой %2 (pid %3)")
                              .arg(m_pty->slavePath(), QCoreApplication::applicationName().left(15))
                              .arg(::getpid());
    QCOMPARE(m_home->sink.details(), (QStringList{cause, cause}));
    QCOMPARE(m_pty->readAll(100), QByteArray());
  }

  // A port that cannot be opened or configured: both boxes keep their words
  // and offer the cause, in Russian, as their details.
  void failedOpensCarryTheCause_data() {
    QTest::addColumn<QString>("device");  // "missing" or "fifo", in a temporary folder
    QTest::addColumn<QString>("firstBox");
    QTest::addColumn<int>("firstStyle");
    QTest::addColumn<QString>("cause");  // %1: the device
    QTest::newRow("no such device") << "missing" << unavailable("COM3") << 48
                                    << "нет такого устройства: COM3 сопоставлен с %1, которого нет";
    QTest::newRow("not a serial line") << "fifo" << unavailable("COM3") << 48
                                       << "нет такого устройства: COM3 сопоставлен с %1: это не символьное "
                                          "устройство";
  }
  void failedOpensCarryTheCause() {
    QFETCH(QString, device);
    QFETCH(QString, firstBox);
    QFETCH(int, firstStyle);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    const QString path = dir.filePath(device);
    if (device == "fifo")
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    store("Ports", "COM3", path);
    frmSerial w;
    testing::Child<InCombo>(w, "Combo1")->setText("COM3");  // typed: an absent port is not listed
    emit testing::Child<ButSam>(w, "BTNSend_Click")->Click();

    QCOMPARE(m_home->sink.entries().size(), 2);
    QCOMPARE(m_home->sink.entries()[0].text, firstBox);
    QCOMPARE(m_home->sink.entries()[0].style, firstStyle);
    QCOMPARE(m_home->sink.entries()[1].text, QString("COM3 Порт не доступен"));
    QCOMPARE(m_home->sink.entries()[1].style, 0);
    const QString detail = m_home->sink.entries()[1].details;
    QVERIFY2(detail.startsWith(cause.arg(path)), qPrintable(detail));
    QCOMPARE(m_home->sink.entries()[0].details, detail);
    QCOMPARE(testing::Child<host::Shape>(w, "Pic")->FillColor(), frmSerial::IndicatorGrey);
  }

  // Root cannot be refused: the send runs as nobody, who is not in the
  // device's group, so the details say which group to join and how.
  void permissionDeniedNamesTheGroupCommand() {
    if (::geteuid() != 0)
      QSKIP("only root can give the device to a group that the test user is not in");
    const group* dialout = ::getgrnam("dialout");
    if (!dialout)
      QSKIP("no dialout group here");
    const QByteArray device = QFile::encodeName(m_pty->slavePath());
    QCOMPARE(::chown(device.constData(), 0, dialout->gr_gid), 0);
    QCOMPARE(::chmod(device.constData(), 0660), 0);
    // Nobody must still read the port map, or COM3 would lead elsewhere.
    QCOMPARE(::chmod(QFile::encodeName(m_home->dir.path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(host::SettingsFilePath(App)).constData(), 0644), 0);
    store("COMport", "Value", "COM3");
    frmSerial w;
    {
      EffectiveUser nobody(65534, 65534);
      QVERIFY(nobody.ok());
      if (serial::DevicePath("COM3") != m_pty->slavePath())
        QSKIP("the settings store cannot be read as nobody here");
      emit testing::Child<ButSam>(w, "BTNSend_Click")->Click();
    }
    QCOMPARE(m_home->sink.texts(), (QStringList{unavailable("COM3"), "COM3 Порт не доступен"}));
    const QString cause = m_home->sink.details()[1];
    QVERIFY2(cause.startsWith(QString("нет доступа к %1 (группа dialout): ").arg(m_pty->slavePath())),
             qPrintable(cause));
    QVERIFY2(cause.contains("'sudo usermod -aG dialout $USER'"), qPrintable(cause));
    QCOMPARE(m_home->sink.details()[0], cause);
  }

  // The adapter goes away while the frame waits for a stopped line: the box
  // that says the data was not sent tells why.
  void unpluggedDuringTheWriteIsTheDetail() {
    testing::PtyPair line;
    QVERIFY(line.ok());
    const QString path = line.slavePath();
    // Another holder of the line stops its output, as an XOFF would.
    const int stopper = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(stopper >= 0);
    const auto closeStopper = qScopeGuard([stopper] { ::close(stopper); });
    QCOMPARE(::tcflow(stopper, TCOOFF), 0);
    store("Ports", "COM3", path);
    store("COMport", "Value", "COM3");
    frmSerial w;

    // Pulled once the window holds the line (it sets TIOCEXCL on opening)
    // and its write waits for room on the stopped line, inside the 136 ms
    // the write may wait.
    const pid_t sender = ::getpid();  // the window sends from the main thread
    std::thread pull([stopper, sender, &line] {
      int exclusive = 0;
      const QDeadlineTimer deadline(5000);
      while ((::ioctl(stopper, TIOCGEXCL, &exclusive) != 0 || !exclusive || !threadIsWaiting(sender)) &&
             !deadline.hasExpired())
        QThread::usleep(200);
      line.closeMaster();
    });
    emit testing::Child<ButSam>(w, "BTNSend_Click")->Click();
    pull.join();

    QCOMPARE(m_home->sink.texts(), QStringList{"COM3 Данные не отправлены"});
    QCOMPARE(m_home->sink.entries()[0].style, 48);
    QCOMPARE(m_home->sink.details(),
             QStringList{path + " пропал во время записи (отключён, или другой конец линии закрыт)"});
    QCOMPARE(testing::Child<host::Shape>(w, "Pic")->FillColor(), frmSerial::IndicatorGrey);
  }

  // Text typed into a field list's box: once the typing ends, the box shows
  // what the frame holds. The entry the text names is picked; any other
  // text (1200 is no brightness) gives way to the choice the frame holds.
  void typedFieldTextEndsAsTheFrameHoldsIt_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("ending");  // Return, Tab, click (on the light's band), send (Ctrl+Return)
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("frame");
    const QString kept = QStringLiteral("FF D0 02 00 32 00 FA FD");
    for (const char* ending : {"Return", "Tab", "click", "send"})
      QTest::addRow("brightness 1200, %s", ending) << "InCombo2"
                                                   << "1200" << ending << "250" << kept;
    QTest::newRow("brightness 120, Return") << "InCombo2"
                                            << "120"
                                            << "Return"
                                            << "120"
                                            << "FF D0 02 00 32 00 78 FD";
    QTest::newRow("brightness 120, send") << "InCombo2"
                                          << "120"
                                          << "send"
                                          << "120"
                                          << "FF D0 02 00 32 00 78 FD";
    QTest::newRow("places 1201, Tab") << "InCombo3"
                                      << "1201"
                                      << "Tab"
                                      << "50" << kept;
    QTest::newRow("places 777, click") << "InCombo3"
                                       << "777"
                                       << "click"
                                       << "777"
                                       << "FF D0 02 03 09 00 FA FD";
    QTest::newRow("colour in lower case") << "InCombo1"
                                          << "синий"
                                          << "Return"
                                          << "Синий"
                                          << "FF D0 04 00 32 00 FA FD";
    QTest::newRow("colour that is none") << "InCombo1"
                                         << "Серый"
                                         << "Tab"
                                         << "Зелёный" << kept;
    QTest::newRow("address in lower case") << "InCombo4"
                                           << "d5"
                                           << "send"
                                           << "D5"
                                           << "FF D5 02 00 32 00 FA FD";
    QTest::newRow("address that is none") << "InCombo4"
                                          << "DA"
                                          << "Return"
                                          << "D0" << kept;
  }
  void typedFieldTextEndsAsTheFrameHoldsIt() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, ending);
    QFETCH(QString, shown);
    QFETCH(QString, frame);
    store("COMport", "Value", "COM3");
    frmSerial w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* box = testing::Child<InCombo>(w, field);
    auto* text = testing::Child<QLineEdit>(w, "txt(2)");
    // Tabbed into, the field's text is selected: what is typed replaces it.
    box->setFocus(Qt::TabFocusReason);
    for (const QChar c : typed)  // to the focus, as keys come; Cyrillic too
      QTest::sendKeyEvent(QTest::Click, static_cast<QWidget*>(nullptr), Qt::Key_unknown, QString(c), {});
    QCOMPARE(box->Text(), typed);
    if (ending == "Return")
      QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
    else if (ending == "Tab")
      QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
    else if (ending == "click")
      QTest::mouseClick(testing::Child<QWidget>(w, "Pict(0)"), Qt::LeftButton, {}, QPoint(3, 3));
    else
      QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(box->Text(), shown);
    QCOMPARE(text->text(), frame);
    if (ending == "send")
      QCOMPARE(m_pty->readAll(1000, 8), QByteArray::fromHex(frame.toLatin1()));
    QVERIFY(m_home->sink.entries().isEmpty());
  }

  // Digits typed quickly into the open brightness list search it: 1200 stops
  // at 120, which Return picks; a click elsewhere closes the list without a
  // choice. Either way the box and the frame agree.
  void typingInTheOpenListEndsAsTheFrameHoldsIt_data() {
    QTest::addColumn<bool>("pick");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("frame");
    QTest::newRow("Return") << true << "120"
                            << "FF D0 02 00 32 00 78 FD";
    QTest::newRow("click elsewhere") << false << "250"
                                     << "FF D0 02 00 32 00 FA FD";
  }
  void typingInTheOpenListEndsAsTheFrameHoldsIt() {
    QFETCH(bool, pick);
    QFETCH(QString, shown);
    QFETCH(QString, frame);
    frmSerial w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* box = testing::Child<InCombo>(w, "InCombo2");
    QWidget* text1 = box->findChild<QWidget*>("Text1");
    QTest::mouseClick(text1, Qt::LeftButton, {}, QPoint(10, 5));
    QTRY_VERIFY(QApplication::activePopupWidget());
    QTest::keyClicks(nullptr, "1200");  // to the open list, as keys come
    QCOMPARE(box->Text(), QString("250"));
    if (pick)
      QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
    else
      QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, QPoint(5, w.height() - 5));
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(box->Text(), shown);
    QCOMPARE(testing::Child<QLineEdit>(w, "txt(2)")->text(), frame);
  }

  // A frame text that does not convert writes nothing; the light must not
  // claim a send, and the box's details say which piece of the text failed.
  void unsentFrameIsReportedNotLit_data() {
    QTest::addColumn<QString>("address");  // typed into the address box
    QTest::addColumn<QString>("details");
    QTest::newRow("lower case") << "d1"
                                << "текст кадра не переводится в байты: байт 2 записан как «d1», а байт пишется "
                                   "двумя шестнадцатеричными цифрами из 0–9 и заглавных A–F";
    // With the six bytes after it, the frame then has 256 pieces.
    QStringList many(249, QStringLiteral("D0"));
    QTest::newRow("256 pieces") << many.join(u' ')
                                << "текст кадра не переводится в байты: байт 256 («FD») лишний — в кадре может "
                                   "быть не больше 255 байт";
  }
  void unsentFrameIsReportedNotLit() {
    QFETCH(QString, address);
    QFETCH(QString, details);
    store("COMport", "Value", "COM3");
    frmSerial w;
    testing::Child<InCombo>(w, "InCombo4")->setText(address);
    QCOMPARE(testing::Child<QLineEdit>(w, "txt(2)")->text(), "FF " + address + " 02 00 32 00 FA FD");
    emit testing::Child<ButSam>(w, "BTNSend_Click")->Click();
    QCOMPARE(m_pty->readAll(100), QByteArray());
    QCOMPARE(m_home->sink.entries(),
             (QList<host::RecordingSink::Entry>{{"COM3 Данные не отправлены", 48, details}}));
    QCOMPARE(testing::Child<host::Shape>(w, "Pic")->FillColor(), frmSerial::IndicatorGrey);
    QVERIFY(testing::Child<QLineEdit>(w, "txt(2)")->isEnabled());
    QVERIFY(m_pty->slaveIsFree());
  }

  // The session ends while a send shows its first message: that box closes
  // with the window, and the send's second message must not open a new box
  // that would keep the program running with no window left.
  void sessionEndDuringAMessageOpensNoFurtherBox() {
    CloseWindowsOnTerminationSignals();
    frmSerial w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QStringList shown;
    const host::MessageSink previous = host::SetMessageSink([&](const QString& text, int, const QString&) {
      shown << text;
      if (shown.size() > 1)
        return;
      // As a modal box would: the events go on while it is up.
      ::raise(SIGTERM);
      QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);
    });
    emit testing::Child<ButSam>(w, "BTNSend_Click")->Click();
    host::SetMessageSink(previous);
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
      ::signal(sig, SIG_DFL);
    QVERIFY(!w.isVisible());
    QCOMPARE(shown.size(), 1);
    QVERIFY(stored("FORM", "Top") != "<absent>");
  }

  void closeSavesThePositionAndSwitchesTags() {
    frmSerial w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* text = testing::Child<QLineEdit>(w, "txt(2)");
    w.SwitchTags();
    QVERIFY(!text->isEnabled());
    w.SwitchTags();
    QVERIFY(text->isEnabled());
    QVERIFY(testing::Child<InCombo>(w, "InCombo1")->isEnabled());
    w.close();
    QVERIFY(!text->isEnabled());
    QVERIFY(stored("FORM", "Top") != "<absent>");
    QVERIFY(stored("FORM", "Left") != "<absent>");
  }

  // A moved window keeps its new place without waiting for the close, and
  // the close then has nothing left to write: a save syncs the disk, which
  // can take seconds, and the process would outlive its window by as long.
  void aMovedWindowIsSavedBeforeItCloses() {
    frmSerial w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.move(w.pos() + QPoint(37, 23));
    const QString top = QString::number(w.frameGeometry().top() * host::TwipsPerPixelY());
    const QString left = QString::number(w.frameGeometry().left() * host::TwipsPerPixelX());
    QTRY_COMPARE_WITH_TIMEOUT(stored("FORM", "Left"), left, 10000);
    QCOMPARE(stored("FORM", "Top"), top);

    // A save replaces the file by a new one: the same file is still there.
    const QByteArray file = QFile::encodeName(host::SettingsFilePath(App));
    struct stat before {
    }, after{};
    QCOMPARE(::stat(file.constData(), &before), 0);
    w.close();
    QCOMPARE(::stat(file.constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(stored("FORM", "Top"), top);
  }

  // Every control at its place inside its parent, in twips; positions count
  // from inside a bordered parent's border.
  void layoutFollowsTheTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("twips");
    QTest::newRow("Pict(0)") << "Pict(0)"
                             << "frmSerial" << QRect(30, 0, 4935, 495);
    QTest::newRow("Combo1") << "Combo1"
                            << "Pict(0)" << QRect(1080, 60, 1095, 360);
    QTest::newRow("picLED") << "picLED"
                            << "Pict(0)" << QRect(2220, 60, 345, 330);
    QTest::newRow("Pic") << "Pic"
                         << "picLED" << QRect(60, 45, 210, 210);
    QTest::newRow("Pict(1)") << "Pict(1)"
                             << "frmSerial" << QRect(30, 540, 4935, 1395);
    QTest::newRow("InCombo4") << "InCombo4"
                              << "Pict(1)" << QRect(120, 60, 855, 360);
    QTest::newRow("InCombo1") << "InCombo1"
                              << "Pict(1)" << QRect(1560, 60, 1515, 360);
    QTest::newRow("InCombo2") << "InCombo2"
                              << "Pict(1)" << QRect(4020, 60, 795, 360);
    QTest::newRow("InCombo3") << "InCombo3"
                              << "Pict(1)" << QRect(2100, 480, 975, 360);
    QTest::newRow("BTNSend_Click") << "BTNSend_Click"
                                   << "Pict(1)" << QRect(3120, 480, 1695, 315);
    QTest::newRow("txt(2)") << "txt(2)"
                            << "Pict(1)" << QRect(120, 960, 2775, 315);
    QTest::newRow("imgCD") << "imgCD"
                           << "picLED" << QRect(3900, -30, 195, 195);
    QTest::newRow("imgDTR") << "imgDTR"
                            << "picLED" << QRect(4140, 150, 195, 195);
  }
  void layoutFollowsTheTable() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, twips);
    frmSerial w;
    auto* c = testing::Child<QWidget>(w, name.toLatin1().constData());
    QCOMPARE(c->parentWidget()->objectName(), parent);
    const auto* frame = qobject_cast<QFrame*>(c->parentWidget());
    const int inset = frame ? frame->frameWidth() : 0;
    const QRect expected(host::TwipsToPixelsX(twips.left()) + inset, host::TwipsToPixelsY(twips.top()) + inset,
                         host::TwipsToPixelsX(twips.width()), host::TwipsToPixelsY(twips.height()));
    QCOMPARE(c->geometry(), expected);
  }

  // The three picture boxes show a border on all four sides, not only where
  // it happens to differ from their own background.
  void pictureBoxesShowTheirBorder_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("Pict(0)") << "Pict(0)";
    QTest::newRow("Pict(1)") << "Pict(1)";
    QTest::newRow("picLED") << "picLED";
  }
  void pictureBoxesShowTheirBorder() {
    QFETCH(QString, name);
    frmSerial w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* box = testing::Child<QFrame>(w, name.toLatin1().constData());
    QVERIFY(box->frameWidth() > 0);
    const QImage shot = box->grab().toImage();
    const QRgb inside = box->palette().color(QPalette::Window).rgb();
    const int right = shot.width() - 1, bottom = shot.height() - 1;
    // The middle of each edge, clear of any control.
    for (const QPoint at :
         {QPoint(right / 2, 0), QPoint(0, bottom / 2), QPoint(right / 2, bottom), QPoint(right, bottom / 2)}) {
      QVERIFY2((shot.pixel(at) | 0xFF000000u) != (inside | 0xFF000000u),
               qPrintable(QString("edge at %1,%2").arg(at.x()).arg(at.y())));
    }
  }

  void lineRunsBetweenItsEnds() {
    frmSerial w;
    auto* line = testing::Child<QWidget>(w, "Line1");
    QCOMPARE(line->parentWidget()->objectName(), QString("Pict(1)"));
    const int inset = testing::Child<QFrame>(w, "Pict(1)")->frameWidth();
    QCOMPARE(line->geometry(), QRect(QPoint(host::TwipsToPixelsX(120), host::TwipsToPixelsY(900)),
                                     QPoint(host::TwipsToPixelsX(4800), host::TwipsToPixelsY(900)))
                                   .translated(inset, inset));
  }

  // Labels stand where the table puts them and are at least as wide as their
  // caption, so no caption is cut.
  void labelsShowTheirWholeCaption_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("tableWidth");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("textColor");
    const QColor black(0, 0, 0), blue(0, 0, 255);
    QTest::newRow("Label1(0)") << "Label1(0)"
                               << "Pict(0)" << QPoint(60, 120) << 975 << "COM ПОРТ:" << false << black;
    QTest::newRow("Label1(1)") << "Label1(1)"
                               << "Pict(1)" << QPoint(1080, 120) << 465 << "Цвет:" << false << black;
    QTest::newRow("Label1(2)") << "Label1(2)"
                               << "Pict(1)" << QPoint(3180, 120) << 735 << "Яркость:" << false << black;
    QTest::newRow("Label1(3)") << "Label1(3)"
                               << "Pict(1)" << QPoint(300, 540) << 1755 << "КОЛИЧЕСТВО МЕСТ:" << false << black;
    QTest::newRow("Label1(4)") << "Label1(4)"
                               << "Pict(0)" << QPoint(2760, 120) << 2040 << "KALDEN VELUNORA" << true << blue;
  }
  void labelsShowTheirWholeCaption() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QPoint, at);
    QFETCH(int, tableWidth);
    QFETCH(QString, caption);
    QFETCH(bool, bold);
    QFETCH(QColor, textColor);
    frmSerial w;
    auto* l = testing::Child<QLabel>(w, name.toLatin1().constData());
    QCOMPARE(l->parentWidget()->objectName(), parent);
    QCOMPARE(l->text(), caption);
    const int inset = qobject_cast<QFrame*>(l->parentWidget())->frameWidth();
    QCOMPARE(l->pos(), QPoint(host::TwipsToPixelsX(at.x()) + inset, host::TwipsToPixelsY(at.y()) + inset));
    QCOMPARE(l->height(), host::TwipsToPixelsY(210));
    QVERIFY(l->width() >= host::TwipsToPixelsX(tableWidth));
    QVERIFY(l->width() >= l->fontMetrics().horizontalAdvance(caption));
    QCOMPARE(l->font().family(), QString("Tahoma"));
    QCOMPARE(l->font().pointSizeF(), 9.0);
    QCOMPARE(l->font().bold(), bold);
    QCOMPARE(l->palette().color(QPalette::WindowText), textColor);
  }

  void fieldFontsFollowTheTable() {
    frmSerial w;
    for (const char* name : {"Combo1", "InCombo1", "InCombo2", "InCombo3", "InCombo4"}) {
      const host::FontRef f = testing::Child<InCombo>(w, name)->Font();
      QVERIFY2(f->Name == "Tahoma" && f->Size == 9.75 && f->Bold && f->Charset == 204, name);
      const QFont shown = testing::Child<QLineEdit>(*testing::Child<InCombo>(w, name), "Text1")->font();
      QVERIFY2(shown.bold() && shown.pointSizeF() == 9.75, name);
    }
    auto* text = testing::Child<QLineEdit>(w, "txt(2)");
    QCOMPARE(text->font().family(), QString("Tahoma"));
    QCOMPARE(text->font().pointSizeF(), 9.0);
    QVERIFY(!text->font().bold());
    QVERIFY(text->isReadOnly());
    QVERIFY(text->hasFrame());
  }

  // Tab walks the controls in the table's order and comes round again;
  // Shift+Tab walks back.
  void tabOrderFollowsTheTable_data() {
    QTest::addColumn<bool>("back");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("Tab") << false << QStringList{"InCombo1", "InCombo2", "InCombo3", "BTNSend_Click",
                                                 "txt(2)",   "InCombo4", "Combo1"};
    QTest::newRow("Shift+Tab") << true << QStringList{"InCombo4", "txt(2)",   "BTNSend_Click", "InCombo3",
                                                      "InCombo2", "InCombo1", "Combo1"};
  }
  void tabOrderFollowsTheTable() {
    QFETCH(bool, back);
    QFETCH(QStringList, expected);
    frmSerial w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    testing::Child<InCombo>(w, "Combo1")->setFocus();
    QStringList walked;
    for (qsizetype i = 0; i < expected.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                      back ? Qt::ShiftModifier : Qt::NoModifier);
      QWidget* f = QApplication::focusWidget();
      // A pick list takes the focus in its text field.
      while (f && f->parentWidget() && qobject_cast<InCombo*>(f->parentWidget()))
        f = f->parentWidget();
      walked << (f ? f->objectName() : QString("<none>"));
    }
    QCOMPARE(walked, expected);
  }

  void controlsCarryTheirNames() {
    frmSerial w;
    for (const char* name :
         {"Pict(0)", "Pict(1)", "Label1(0)", "Label1(1)", "Label1(2)", "Label1(3)", "Label1(4)",     "Combo1",
          "picLED",  "Pic",     "InCombo1",  "InCombo2",  "InCombo3",  "InCombo4",  "BTNSend_Click", "Line1",
          "txt(2)",  "imgCD",   "imgCTS",    "imgDSR",    "imgRTS",    "imgDTR"})
      QVERIFY2(w.findChild<QWidget*>(QString::fromLatin1(name)), name);
    QVERIFY(w.findChild<host::Timer*>("Timer1"));
    QCOMPARE(testing::Child<QWidget>(w, "txt(2)")->property("Tag").toString(), QString("NC"));
    QCOMPARE(testing::Child<QWidget>(w, "InCombo4")->toolTip(), QString("Адрес Табло"));
    QVERIFY(testing::Child<QWidget>(w, "imgCD")->isHidden());
    auto* button = testing::Child<ButSam>(w, "BTNSend_Click");
    QCOMPARE(button->Caption(), QString("Отправить Данные"));
    QCOMPARE(button->BackColor(), 0x00E0E0E0);
  }
};

QTEST_MAIN(TestFrmSerial)
#include "tst_frmSerial.moc"
