// The window as an operator meets it, offscreen: Ctrl+Return sends from any
// field, the button keeps its own keys, and the window asks the window
// manager for a fixed frame with a close box only.
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <memory>

#include "app/frmSerial.h"
#include "controls/ButSam/ButSam.h"
#include "controls/InCombo/InCombo.h"
#include "host/MsgBox.h"
#include "tests/support/RecordingSink.h"
#include "host/Settings.h"
#include "WindowHome.h"

class TestWindow : public QObject {
  Q_OBJECT
  std::unique_ptr<testing::WindowHome> m_home;

 private slots:
  void init() {
    // No device behind any name: every send fails at the open, with its two messages.
    m_home = std::make_unique<testing::WindowHome>();
    QVERIFY(m_home->ok());
  }
  void cleanup() { m_home.reset(); }

  void ctrlReturnRunsTheSendFromAnyField_data() {
    QTest::addColumn<QString>("focus");  // the control that holds the focus
    QTest::addColumn<int>("key");
    for (const char* name : {"Combo1", "InCombo1", "InCombo2", "InCombo3", "InCombo4", "txt(2)", "BTNSend_Click"})
      QTest::addRow("%s, Return", name) << QString::fromLatin1(name) << int(Qt::Key_Return);
    QTest::newRow("InCombo3, keypad Enter") << "InCombo3" << int(Qt::Key_Enter);
  }
  void ctrlReturnRunsTheSendFromAnyField() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    frmSerial w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* button = testing::Child<ButSam>(w, QStringLiteral("BTNSend_Click"));

    // What a click of the button does, as the reference.
    emit button->Click();
    const QList<host::RecordingSink::Entry> byClick = m_home->sink.entries();
    QCOMPARE(byClick.size(), 2);
    m_home->sink.clear();

    QWidget* target = testing::Child<QWidget>(w, focus);
    target->setFocus();
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused == target || target->isAncestorOf(focused));
    QTest::keyClick(focused, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(m_home->sink.entries(), byClick);
  }

  void theButtonsOwnKeysDoNotSend_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
  }
  void theButtonsOwnKeysDoNotSend() {
    QFETCH(int, key);
    frmSerial w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* button = testing::Child<ButSam>(w, QStringLiteral("BTNSend_Click"));
    QSignalSpy keyDown(button, &ButSam::KeyDown);
    QSignalSpy clicks(button, &ButSam::Click);
    button->setFocus();
    QTest::keyClick(button, Qt::Key(key));
    QCOMPARE(keyDown.count(), 1);
    QCOMPARE(clicks.count(), 0);
    QVERIFY(m_home->sink.entries().isEmpty());
  }

  void asksForAFixedFrameWithACloseBoxOnly() {
    frmSerial w;
    // The native window comes at the first show, once the start-up has placed
    // the window: on X11 only then is the stored corner the frame's corner.
    QVERIFY(!w.testAttribute(Qt::WA_WState_Created));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const Qt::WindowFlags flags = w.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);  // a main window, in the task bar
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // The window type the X11 managers read for a close-box-only frame.
    QVERIFY(w.windowHandle());
    QCOMPARE(w.windowHandle()->property("_q_xcb_wm_window_type").toInt(), frmSerial::X11DialogWindowType);
    QCOMPARE(w.minimumSize(), w.maximumSize());
  }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
