// The real message box: modal, OK only, the application title as caption,
// the warning icon for style 48 and none for 0, opened over the window the
// user works in; details, when given, wait behind a Russian button, closed.
#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "host/MsgBox.h"
#include "host/widgets/MessageBoxSink.h"

// Each test works from inside the modal call. It queues a zero-delay timer, then calls
// host::MsgBox, which does not return while the box is open; the timer fires in the box's event
// loop, copies what it sees into locals and clicks OK. The comparisons wait until MsgBox has
// returned, because a failing QCOMPARE inside the lambda would leave only the lambda, and the box
// would stay open and hang the run.
class TestMessageBoxSink : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs this after each data row, so a sink installed by one row does not carry over into
  // the next.
  void cleanup() { host::SetMessageSink({}); }

  void showsAModalBoxOverTheActiveWindow_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("details");
    const QString cause = QStringLiteral("permission denied on the device (group dialout)");
    QTest::newRow("0, no icon") << 0 << int(QMessageBox::NoIcon) << QString();
    QTest::newRow("48, warning") << 48 << int(QMessageBox::Warning) << QString();
    QTest::newRow("0, with details") << 0 << int(QMessageBox::NoIcon) << cause;
    QTest::newRow("48, with details") << 48 << int(QMessageBox::Warning) << cause;
  }
  void showsAModalBoxOverTheActiveWindow() {
    QFETCH(int, style);
    QFETCH(int, icon);
    QFETCH(QString, details);
    QWidget window;
    window.resize(300, 120);
    window.show();
    // The window must be active before MsgBox runs, since the test expects the box to take it as
    // its parent.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    host::InstallMessageBoxSink();

    // A QPointer turns null when its object is deleted, so the check after MsgBox can accept both
    // a box already destroyed and one merely hidden.
    QPointer<QMessageBox> seen;
    QString title, text;
    // -1 is no QMessageBox icon, whereas NoIcon is 0; if the timer never finds a box, even the
    // rows that expect no icon fail.
    int seenIcon = -1;
    QWidget* parent = nullptr;
    QList<int> acceptButtons;  // standard-button codes
    QStringList otherLabels;
    QString detailedText;
    // Starts as true so that a timer that finds no box fails the last check instead of passing it.
    bool detailsShown = true;
    QTimer::singleShot(0, [&] {
      seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!seen)
        return;
      title = seen->windowTitle();
      text = seen->text();
      seenIcon = int(seen->icon());
      parent = seen->parentWidget();
      // OK has the accept role; the details button has another one and so lands in otherLabels.
      for (QAbstractButton* b : seen->buttons()) {
        if (seen->buttonRole(b) == QMessageBox::AcceptRole)
          acceptButtons << int(seen->standardButton(b));
        else
          otherLabels << b->text();
      }
      detailedText = seen->detailedText();
      // QMessageBox creates its text area only when there are details, so a null pointer here
      // counts as not shown.
      const QTextEdit* area = seen->findChild<QTextEdit*>();
      detailsShown = area && area->isVisible();
      // Comes last: the click closes the box and lets MsgBox return, and everything above has to
      // read it while it is open.
      seen->button(QMessageBox::Ok)->click();
    });
    // Returns once the box is closed.
    host::MsgBox(QStringLiteral("COM3 Данные не отправлены"), style, details);

    QVERIFY(seen.isNull() || !seen->isVisible());
    QCOMPARE(title, QString("KALDEN SEND"));
    QCOMPARE(text, QString("COM3 Данные не отправлены"));
    QCOMPARE(seenIcon, icon);
    // Comparing the whole list also proves that there is no second accepting button.
    QCOMPARE(acceptButtons, QList<int>{int(QMessageBox::Ok)});
    QCOMPARE(parent, &window);
    QCOMPARE(detailedText, details);
    QCOMPARE(otherLabels,
             details.isEmpty() ? QStringList() : QStringList{QString::fromUtf8(host::ShowDetailsLabel)});
    QVERIFY(!detailsShown);
  }

  // Both boxes of a failed send open over the window, even when the first
  // one's closing has left no window active, and wide enough for a window
  // manager to show the caption whole.
  void opensOverTheProgramsWindowWideEnoughForTheCaption_data() {
    QTest::addColumn<bool>("windowActive");
    QTest::newRow("window active") << true;
    QTest::newRow("no window active") << false;
  }
  void opensOverTheProgramsWindowWideEnoughForTheCaption() {
    QFETCH(bool, windowActive);
    QWidget window;
    window.resize(300, 120);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The window stays visible but is no longer active, so the sink cannot find its parent through
    // QApplication::activeWindow() in this row.
    if (!windowActive)
      QApplication::setActiveWindow(nullptr);
    host::InstallMessageBoxSink();

    QWidget* parent = nullptr;
    int width = 0;
    Qt::WindowFlags flags;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box)
        return;
      parent = box->parentWidget();
      width = box->width();
      flags = box->windowFlags();
      box->button(QMessageBox::Ok)->click();
    });
    host::MsgBox(QStringLiteral(" Порт не доступен"));

    QCOMPARE(parent, &window);
    // Measured in bold, so that a caption drawn in bold fits too.
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    QVERIFY2(width >= QFontMetrics(titleFont).horizontalAdvance(QStringLiteral("KALDEN SEND")) + host::CaptionRoom,
             qPrintable(QString::number(width)));
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
  }

  // The details open and close again under Russian labels, each with room
  // on both sides within the button.
  void theDetailsButtonOpensAndClosesInRussian() {
    host::InstallMessageBoxSink();
    QString closedLabel, openLabel, reclosedLabel;
    bool openShowsText = false;
    // Collected here and checked after the box has closed, for the same reason as the other
    // comparisons.
    QStringList tight;  // labels that lack their padding
    // The padding counts twice, once for each side of the text.
    auto checkRoom = [&](const QAbstractButton* button) {
      const int text = button->fontMetrics().horizontalAdvance(button->text());
      if (button->width() < text + 2 * host::DetailsButtonPadding)
        tight << QStringLiteral("%1: %2 px for %3 px").arg(button->text()).arg(button->width()).arg(text);
    };
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box)
        return;
      QAbstractButton* toggle = nullptr;
      // Looked up by role, because the label changes with each click.
      for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::ActionRole)
          toggle = b;
      // OK is clicked even without a details button, or MsgBox would never return; the empty
      // labels then fail the test.
      if (!toggle) {
        box->button(QMessageBox::Ok)->click();
        return;
      }
      closedLabel = toggle->text();
      checkRoom(toggle);
      toggle->click();
      QApplication::processEvents();  // the box lays itself out again
      const QTextEdit* area = box->findChild<QTextEdit*>();
      openShowsText = area && area->isVisible() && area->toPlainText() == QStringLiteral("cause");
      openLabel = toggle->text();
      checkRoom(toggle);
      // The second click needs no event processing after it, as only the label is read and not the
      // width.
      toggle->click();
      reclosedLabel = toggle->text();
      box->button(QMessageBox::Ok)->click();
    });
    host::MsgBox(QStringLiteral("COM3 Порт не доступен"), 0, QStringLiteral("cause"));
    QCOMPARE(closedLabel, QString::fromUtf8(host::ShowDetailsLabel));
    QVERIFY(openShowsText);
    QCOMPARE(openLabel, QString::fromUtf8(host::HideDetailsLabel));
    QCOMPARE(reclosedLabel, QString::fromUtf8(host::ShowDetailsLabel));
    QVERIFY2(tight.isEmpty(), qPrintable(tight.join(QStringLiteral("; "))));
  }
};

QTEST_MAIN(TestMessageBoxSink)
#include "tst_messageboxsink.moc"
