// The window on Windows, offscreen under Wine: what it lists is what the
// system answers for COM1 to COM20, a press sends the frame to COM3 (which
// tests/wine/e2e.py links to a pseudo-terminal and reads), and the choices
// land in the registry.
#include <QLineEdit>
#include <QSettings>
#include <QTest>

#include "app/WindowPort.h"
#include "app/frmSerial.h"
#include "controls/ButSam/ButSam.h"
#include "controls/InCombo/InCombo.h"
#include "host/MsgBox.h"
#include "tests/support/RecordingSink.h"
#include "host/widgets/Shape.h"
#include "serial/SerialPort.h"
#include "serial/Win32Serial.h"

namespace {

// Runs the window against the registry branch named here, with a recording sink and a port backend
// that are set up afresh before each test. A test that needs a stored choice or another backend
// puts it in place first and then builds frmSerial, since the window takes up both while it is
// constructed. The checks then read the controls, the sink, the port and the registry.
const QString root = QStringLiteral("HKEY_CURRENT_USER\\Software\\Kalden_Dostrel");

// The ports the fake system configuration knows.
QList<QByteArray> g_known;
// Matches whole names, so COM1 in the list does not also admit COM12. A plain function carries no
// state of its own, so the list it reads sits at namespace scope.
BOOL WINAPI knownPorts(LPCSTR name, LPCOMMCONFIG, LPDWORD) {
  return g_known.contains(QByteArray(name)) ? TRUE : FALSE;
}

template <class T>
T* child(QWidget& w, const char* name) {
  T* c = w.findChild<T*>(QString::fromLatin1(name));
  // qFatal ends the program, so callers use the result without a null check; the window still owns
  // it.
  if (!c)
    qFatal("no control %s", name);
  return c;
}

}  // namespace

class TestFrmSerialWin32 : public QObject {
  Q_OBJECT
  std::unique_ptr<host::RecordingSink> m_sink;

 private slots:
  void init() {
    QSettings(root, QSettings::NativeFormat).remove(QString());
    m_sink = std::make_unique<host::RecordingSink>();
    // Undoes the fake backend that the port list test installs, which would otherwise answer in
    // the tests after it.
    app::WindowPort().setBackend(serial::CreateBackend());
  }
  void cleanup() { m_sink.reset(); }

  void portListHoldsWhatTheSystemAnswers() {
    g_known = {"COM1", "COM3", "COM12"};
    app::WindowPort().setBackend(std::make_unique<serial::win32::Win32Backend>(knownPorts));
    QSettings(root + "\\COMport", QSettings::NativeFormat).setValue("Value", "COM12");
    frmSerial w;
    auto* ports = child<InCombo>(w, "Combo1");
    QCOMPARE(ports->ListCount(), 3);
    QCOMPARE(ports->List(0), QString("COM1"));
    QCOMPARE(ports->List(1), QString("COM3"));
    // COM12 comes last, by number; sorted as text it would come before COM3.
    QCOMPARE(ports->List(2), QString("COM12"));
    QCOMPARE(ports->Text(), QString("COM12"));
  }

  void firstStartFillsTheRegistryWithStrings() {
    {
      frmSerial w;
      w.close();
    }
    const QSettings form(root + "\\FORM", QSettings::NativeFormat);
    for (const auto& [key, value] : {std::pair{"InCombo1", "1"}, {"InCombo2", "249"}, {"InCombo3", "50"}}) {
      // A value stored as a number would also pass the text comparison below, so the type is
      // checked as well.
      QCOMPARE(form.value(key).typeId(), QMetaType::QString);
      QCOMPARE(form.value(key).toString(), QString(value));
    }
    QVERIFY(form.contains("Top"));
    QVERIFY(form.contains("Left"));
  }

  // COM3 leads to the pseudo-terminal that the test driver reads.
  void pressSendsTheFrameToCom3AndLightsGreen() {
    frmSerial w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* ports = child<InCombo>(w, "Combo1");
    // The index depends on which other ports the system has; -1 means COM3 is missing and stops
    // the test at the next check.
    const int com3 = [&] {
      for (int i = 0; i < ports->ListCount(); ++i)
        if (ports->List(i) == "COM3")
          return i;
      return -1;
    }();
    QVERIFY(com3 >= 0);
    ports->setListIndex(com3);
    QCOMPARE(QSettings(root + "\\COMport", QSettings::NativeFormat).value("Value").toString(), QString("COM3"));
    QCOMPARE(child<QLineEdit>(w, "txt(2)")->text(), QString("FF D0 02 00 32 00 FA FD"));

    auto* button = child<ButSam>(w, "BTNSend_Click");
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QVERIFY(m_sink->entries().isEmpty());
    QCOMPARE(child<host::Shape>(w, "Pic")->FillColor(), frmSerial::IndicatorGreen);
    // The port must be closed again once the press has been handled.
    QCOMPARE(app::WindowPort().handle(), qintptr(-1));
  }

  void missingCom7GivesBothMessages() {
    QSettings(root + "\\COMport", QSettings::NativeFormat).setValue("Value", "COM7");
    frmSerial w;
    QCOMPARE(child<InCombo>(w, "Combo1")->Text(), QString("COM7"));
    emit child<ButSam>(w, "BTNSend_Click")->Click();
    // Checked before the entries are indexed, because a failed comparison leaves the test here.
    QCOMPARE(m_sink->entries().size(), 2);
    QCOMPARE(m_sink->entries()[0].text,
             QString::fromUtf8("Com Порт COM7 не доступен. Проверьте правильность выбора COM порта!"));
    QCOMPARE(m_sink->entries()[0].style, 48);
    QCOMPARE(m_sink->entries()[1].text, QString::fromUtf8("COM7 Порт не доступен"));
    QCOMPARE(child<host::Shape>(w, "Pic")->FillColor(), frmSerial::IndicatorGrey);
  }
};

// Widgets need the QApplication that this main creates.
QTEST_MAIN(TestFrmSerialWin32)
#include "tst_frmSerial_win32.moc"
