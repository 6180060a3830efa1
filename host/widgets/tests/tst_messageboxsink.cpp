// The real message box: modal, OK only, the application title as caption,
// the warning icon for style 48 and none for 0, opened over the window the
// user works in.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "host/MsgBox.h"
#include "host/widgets/MessageBoxSink.h"

class TestMessageBoxSink : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { host::SetMessageSink({}); }

  void showsAModalBoxOverTheActiveWindow_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("icon");
    QTest::newRow("0, no icon") << 0 << int(QMessageBox::NoIcon);
    QTest::newRow("48, warning") << 48 << int(QMessageBox::Warning);
  }
  void showsAModalBoxOverTheActiveWindow() {
    QFETCH(int, style);
    QFETCH(int, icon);
    QWidget window;
    window.resize(300, 120);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    host::InstallMessageBoxSink();

    QPointer<QMessageBox> seen;
    QString title, text;
    int seenIcon = -1;
    QWidget* parent = nullptr;
    QList<QAbstractButton*> buttons;
    QTimer::singleShot(0, [&] {
      seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!seen)
        return;
      title = seen->windowTitle();
      text = seen->text();
      seenIcon = int(seen->icon());
      parent = seen->parentWidget();
      buttons = seen->buttons();
      seen->button(QMessageBox::Ok)->click();
    });
    host::MsgBox(QStringLiteral("COM3 Данные не отправлены"), style);  // returns once it is closed

    QVERIFY(seen.isNull() || !seen->isVisible());
    QCOMPARE(title, QString("KALDEN SEND"));
    QCOMPARE(text, QString("COM3 Данные не отправлены"));
    QCOMPARE(seenIcon, icon);
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(parent, &window);
  }
};

QTEST_MAIN(TestMessageBoxSink)
#include "tst_messageboxsink.moc"
