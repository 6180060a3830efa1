// The skinned button's input: hover tracking by polling, press, release and
// click, toggling, keys and the access key, focus and the default-button
// look, drag and drop, and the order and arguments of its events.
#include <QCursor>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include "controls/ButSam/ButSam.h"
#include "controls/ButSam/ButSamInside.h"
#include "controls/ButSam/DragData.h"
#include "controls/ButSam/InputCodes.h"
#include "controls/ButSam/draw/WinDraw.h"
#include "host/gui/Metrics.h"
#include "host/gui/PropertyBag.h"

using butsam::Inside;

namespace {

// A shown window holding one send button at (20, 20), 113 x 21 pixels, with
// every event it raises written down by name.
struct Fixture {
  // Declared before the window, so it is destroyed after the window and the button in it, which
  // was given its address.
  host::AmbientProperties ambient;
  QWidget window;
  ButSam* button = nullptr;
  QStringList events;

  Fixture() {
    window.resize(300, 120);
    window.move(40, 40);
    button = new ButSam(&window);
    button->setAmbient(&ambient);
    button->setGeometry(20, 20, 113, 21);
    host::PropertyBag bag;
    bag.WriteProperty(QStringLiteral("BackColor"), 0x00E0E0E0);
    bag.WriteProperty(QStringLiteral("Caption"), QStringLiteral("Отправить Данные"));
    bag.WriteProperty(QStringLiteral("Font"),
                      host::FontValue(host::NewFont(QStringLiteral("Tahoma"), 8.25, false, false, 204)));
    button->ReadProperties(bag);
    // The handlers take no arguments, which Qt allows for a signal with any parameters, so one
    // maker serves all of these events. They are connected after ReadProperties, so nothing raised
    // while loading is noted. Each handler holds this, so the fixture has to stay where it was
    // made.
    auto note = [this](const char* name) { return [this, name] { events << QString::fromLatin1(name); }; };
    QObject::connect(button, &ButSam::Click, note("Click"));
    QObject::connect(button, &ButSam::KeyDown, note("KeyDown"));
    QObject::connect(button, &ButSam::KeyPress, note("KeyPress"));
    QObject::connect(button, &ButSam::KeyUp, note("KeyUp"));
    QObject::connect(button, &ButSam::MouseDown, note("MouseDown"));
    QObject::connect(button, &ButSam::MouseEnter, note("MouseEnter"));
    QObject::connect(button, &ButSam::MouseExit, note("MouseExit"));
    QObject::connect(button, &ButSam::MouseMove, note("MouseMove"));
    QObject::connect(button, &ButSam::MouseUp, note("MouseUp"));
    QObject::connect(button, &ButSam::OLEDragOver, note("OLEDragOver"));
    QObject::connect(button, &ButSam::OLEDragDrop, note("OLEDragDrop"));
    QObject::connect(button, &ButSam::Resize, note("Resize"));
  }

  // Shows the window; the events of showing it (its first Resize) are
  // not kept.
  bool show() {
    window.show();
    // The list is cleared after the wait, because the events of showing arrive during it. The
    // result is handed back so that the test itself can fail with QVERIFY.
    const bool exposed = QTest::qWaitForWindowExposed(&window);
    events.clear();
    return exposed;
  }

  // Moves the real (offscreen) pointer, which the polling reads too.
  void pointerTo(QPoint local) { QTest::mouseMove(button, local); }
  // Set directly: QTest does not move the pointer while it holds a button.
  void pointerAway() {
    // The point (250, 100) lies in the 300 x 120 window but off the button, which covers x 20 to
    // 132 and y 20 to 40. Running the event loop lets a leave notification arrive before the next
    // step.
    QCursor::setPos(window.mapToGlobal(QPoint(250, 100)));
    QCoreApplication::processEvents();
  }
  // Raising the timer's signal directly runs one poll at once, without waiting for the interval
  // and even when the timer is switched off.
  void tick() { emit Inside::Timer1(*button)->Tick(); }
};

// A move as the host reports it to the button, whatever lies under the pointer.
void sendMove(ButSam* b, QPointF at, Qt::MouseButtons held = Qt::NoButton,
              Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // A move has no button of its own, so the first button argument is NoButton, and the buttons
  // held during it go in the second. The global position is worked out from the local one so that
  // the two agree, also for points outside the button.
  QMouseEvent e(QEvent::MouseMove, at, b->mapToGlobal(at), Qt::NoButton, held, mods);
  QApplication::sendEvent(b, &e);
}

}  // namespace

// Each test builds its own Fixture, so what carries over between tests is the pointer position and
// the buttons QTest believes are held. init and cleanup reset those two.
class tst_ButSamInput : public QObject {
  Q_OBJECT
 private slots:
  void init() { QCursor::setPos(QPoint(2, 2)); }  // outside every test window

  void cleanup() {
    // QTest remembers held buttons between tests; let every one go.
    QWidget w;
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton})
      QTest::mouseRelease(&w, b, {}, QPoint(1, 1));
  }

  void transitions_data();
  void transitions();
  void firstMovementOnlyStartsTracking();
  void inAndOutTwiceAlternates();
  void edgePixelCountsAsInside_data();
  void edgePixelCountsAsInside();
  void mouseEventsReportTwips();
  void realTimerNoticesTheExit();
  void leaveNotificationChecksAtOnce();
  void togglePresses_data();
  void togglePresses();
  void pushPressWritesButtonValueQuietly();
  void accessKeyClicksWithoutChangingTheLook_data();
  void accessKeyClicksWithoutChangingTheLook();
  void spaceRaisesKeysButNoClick();
  void keyCodesNameTheKey_data();
  void keyCodesNameTheKey();
  void focusAndDefaultButtonLook();
  void dragOverShowsOverAndDropReportsPixels();
  void dragHandlerEffectReachesQt();
  void startDragCalledOffByItsHandler();
  void dragDataAsksForPromisedFormatsOnce();
  void designerModeNeverTracks();
  void resizeRedrawsUpAndCoversTheFrame();
  void showingASwitchedOnButtonShowsTheFrame();
};

// Each script is a list of steps: "in x y" moves the pointer onto the
// button, "away" moves it off, "tick" runs one poll, "press"/"release" use
// the left button at the last point ("rpress"/"rrelease" the right one),
// "cpress"/"crelease" hold the left button down on the window instead,
// "drag x y" moves with the held button (the host reports it to the button
// wherever it is), and "expect n" checks the look state on the way.
void tst_ButSamInput::transitions_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<int>("state");
  QTest::addColumn<bool>("tracking");
  QTest::addColumn<QStringList>("events");
  // A first move onto the button gives these two events in this order, and nearly every row starts
  // from them.
  const QStringList enter = {"MouseEnter", "MouseMove"};
  QTest::newRow("tracking off: a move starts tracking, look unchanged") << "in 10 5" << 1 << true << enter;
  // The look needs the second move: the first one finds tracking off and just switches it on.
  QTest::newRow("tracking on: a move without a button shows Over")
      << "in 10 5; in 11 5" << 2 << true << enter + QStringList{"MouseMove"};
  QTest::newRow("left press shows Down")
      << "in 10 5; in 11 5; press" << 0 << true << enter + QStringList{"MouseMove", "MouseDown"};
  QTest::newRow("moving while pressed stays Down")
      << "in 10 5; press; drag 12 6" << 0 << true << enter + QStringList{"MouseDown", "MouseMove"};
  QTest::newRow("release shows Up, then the click")
      << "in 10 5; in 11 5; press; release" << 1 << true
      << enter + QStringList{"MouseMove", "MouseDown", "MouseUp", "Click"};
  // x = 200 is beyond the button's width of 113, so the drag raises no MouseMove and the release
  // raises MouseUp without Click. Tracking is still on at the end because no poll has run.
  QTest::newRow("release outside: Up, no click")
      << "in 10 5; press; drag 200 5; release" << 1 << true << enter + QStringList{"MouseDown", "MouseUp"};
  // The press goes to the window, so the button gets no MouseDown; it merely sees the left button
  // held during the move. The release goes to the window too, so the look stays Down.
  QTest::newRow("tracking on: moving with the left button held shows Down")
      << "in 10 5; in 11 5; cpress; drag 12 6; crelease" << 0 << true
      << enter + QStringList{"MouseMove", "MouseMove"};
  QTest::newRow("a poll inside changes nothing")
      << "in 10 5; in 11 5; tick" << 2 << true << enter + QStringList{"MouseMove"};
  QTest::newRow("a poll outside: tracking off, Up, exit")
      << "in 10 5; in 11 5; away; tick" << 1 << false << enter + QStringList{"MouseMove", "MouseExit"};
  // The expect step comes before the window gets its release, which shows that the poll alone took
  // the look from Down to Up.
  QTest::newRow("a poll outside from Down: Up") << "in 10 5; press; away; tick; expect 1; crelease" << 1 << false
                                                << enter + QStringList{"MouseDown", "MouseExit"};
  // At x = -5 the held move is outside: it switches tracking on but raises nothing. The next poll
  // switches it off, and no second MouseExit follows because the button was not entered in
  // between.
  QTest::newRow("after an exit, held outside: on, then off, no events")
      << "in 10 5; away; tick; cpress; drag -5 3; tick; crelease" << 1 << false
      << enter + QStringList{"MouseExit"};
  // The move to (10, 5) finds tracking off, so it switches it on and raises MouseEnter, and the
  // look is still 1. The move to (11, 5) then gives 0.
  QTest::newRow("after an exit, back with the left held: Down from the second move")
      << "in 10 5; away; tick; cpress; drag 10 5; expect 1; drag 11 5; crelease" << 0 << true
      << enter + QStringList{"MouseExit", "MouseEnter", "MouseMove", "MouseMove"};
  // Here the outside move has already switched tracking on, yet the first move back inside still
  // leaves the look at 1. So tracking alone is not enough for Down: the move that raises
  // MouseEnter does not change the look, the one after it does.
  QTest::newRow("tracking on after an exit: a held move does not show Down")
      << "in 10 5; away; tick; cpress; drag -5 3; drag 10 5; expect 1; drag 11 5; crelease" << 0 << true
      << enter + QStringList{"MouseExit", "MouseEnter", "MouseMove", "MouseMove"};
  // A right press and release leave the Over look as it was and raise no Click.
  QTest::newRow("right button: events only") << "in 10 5; in 11 5; rpress; rrelease" << 2 << true
                                             << enter + QStringList{"MouseMove", "MouseDown", "MouseUp"};
}

void tst_ButSamInput::transitions() {
  QFETCH(QString, script);
  QFETCH(int, state);
  QFETCH(bool, tracking);
  QFETCH(QStringList, events);
  Fixture f;
  QVERIFY(f.show());
  // Showing the window may already have brought the pointer into play, so each script starts with
  // the pointer off the button and an empty list.
  f.pointerAway();
  f.events.clear();
  // Press and release steps carry no coordinates and use this point, which "in" and "drag" move
  // along.
  QPoint last(10, 5);
  // simplified removes the space left after each semicolon, so " in 11 5" splits into the words
  // in, 11 and 5.
  for (const QString& step : script.split(';', Qt::SkipEmptyParts)) {
    const QStringList w = step.simplified().split(' ');
    const QString& op = w[0];
    // Kept as a lambda because steps such as "tick" have one word, and reading w[1] and w[2] for
    // them would run off the list.
    const auto point = [&] { return QPoint(w[1].toInt(), w[2].toInt()); };
    if (op == "in") {
      last = point();
      f.pointerTo(last);
    } else if (op == "away") {
      f.pointerAway();
    } else if (op == "tick") {
      f.tick();
    } else if (op == "press") {
      QTest::mousePress(f.button, Qt::LeftButton, {}, last);
    } else if (op == "release") {
      QTest::mouseRelease(f.button, Qt::LeftButton, {}, last);
    } else if (op == "rpress") {
      QTest::mousePress(f.button, Qt::RightButton, {}, last);
    } else if (op == "rrelease") {
      QTest::mouseRelease(f.button, Qt::RightButton, {}, last);
    } else if (op == "cpress") {
      // QTest remembers this button as held, so the "drag" moves that follow reach the button with
      // the left button down although it was not pressed there.
      QTest::mousePress(&f.window, Qt::LeftButton, {}, QPoint(250, 100));
    } else if (op == "crelease") {
      QTest::mouseRelease(&f.window, Qt::LeftButton, {}, QPoint(250, 100));
    } else if (op == "drag") {
      last = point();
      // With a button held this sends the event but leaves the real pointer alone, so a later poll
      // still judges by where "in" or "away" put it.
      QTest::mouseMove(f.button, last);
    } else if (op == "expect") {
      const qint32 shown = Inside::ButtonState(*f.button);
      // The message names the step, because a long script can fail at any of its checks on the
      // way.
      QVERIFY2(shown == w[1].toInt(), qPrintable(QStringLiteral("at \"%1\": state %2").arg(step).arg(shown)));
    } else {
      QFAIL(qPrintable("unknown step " + step));
    }
  }
  QCOMPARE(Inside::ButtonState(*f.button), state);
  QCOMPARE(Inside::Timer1(*f.button)->Enabled(), tracking);
  QCOMPARE(f.events, events);
}

void tst_ButSamInput::firstMovementOnlyStartsTracking() {
  Fixture f;
  QVERIFY(f.show());
  f.pointerAway();
  // copy takes the pixels out of the surface, so drawing on the button later cannot change what is
  // compared against.
  const QImage before = Inside::surface(*f.button).image().copy();
  sendMove(f.button, QPointF(30, 10));
  QVERIFY(Inside::Timer1(*f.button)->Enabled());
  QCOMPARE(Inside::surface(*f.button).image(), before);  // not even redrawn
  QVERIFY(Inside::Actives(*f.button)->isHidden());
  // The extra parentheses keep the commas of the braced list from being read as further macro
  // arguments.
  QCOMPARE(f.events, (QStringList{"MouseEnter", "MouseMove"}));
  sendMove(f.button, QPointF(31, 10));
  QCOMPARE(Inside::ButtonState(*f.button), 2);
  QVERIFY(!Inside::Actives(*f.button)->isHidden());  // the hover frame
  QVERIFY(Inside::surface(*f.button).image() != before);
}

void tst_ButSamInput::inAndOutTwiceAlternates() {
  Fixture f;
  QVERIFY(f.show());
  for (int round = 0; round < 2; ++round) {
    f.pointerTo(QPoint(10, 5));
    f.pointerTo(QPoint(12, 6));
    f.pointerTo(QPoint(14, 7));
    f.pointerAway();
    f.tick();
    // The second poll comes after the exit was already reported, and must not raise another
    // MouseExit.
    f.tick();
  }
  // The three moves of each round add MouseMove events that do not matter here; what is left must
  // strictly alternate.
  f.events.removeAll(QStringLiteral("MouseMove"));
  QCOMPARE(f.events, (QStringList{"MouseEnter", "MouseExit", "MouseEnter", "MouseExit"}));
  QCOMPARE(Inside::LastMouseEvent(*f.button), QStringLiteral("MouseExit"));
}

// Both far edges count as inside. The button's own pixels run from 0 to 112 across and 0 to 20
// down, so x = 113 and y = 21 lie one pixel beyond them and are still accepted, while 114 and -1
// are not.
void tst_ButSamInput::edgePixelCountsAsInside_data() {
  QTest::addColumn<QPoint>("at");
  QTest::addColumn<bool>("inside");
  QTest::newRow("x = W") << QPoint(113, 5) << true;
  QTest::newRow("y = H") << QPoint(5, 21) << true;
  QTest::newRow("corner W, H") << QPoint(113, 21) << true;
  QTest::newRow("origin") << QPoint(0, 0) << true;
  QTest::newRow("x = W + 1") << QPoint(114, 5) << false;
  QTest::newRow("y = -1") << QPoint(5, -1) << false;
}

void tst_ButSamInput::edgePixelCountsAsInside() {
  QFETCH(QPoint, at);
  QFETCH(bool, inside);
  Fixture f;
  QVERIFY(f.show());
  // Events: the host reports a held-button move wherever the pointer is.
  sendMove(f.button, at, Qt::LeftButton);
  // The move and the poll each test the bounds, so each is checked by itself: the move by whether
  // it raises MouseMove, the poll by whether it leaves tracking on.
  QCOMPARE(f.events.contains(QStringLiteral("MouseMove")), inside);
  // The poll: the pointer itself at that pixel.
  QVERIFY(Inside::Timer1(*f.button)->Enabled());
  // Even a move outside the bounds has switched tracking on, so the poll has something to end in
  // the rows that expect false.
  QCursor::setPos(f.button->mapToGlobal(at));
  f.tick();
  QCOMPARE(Inside::Timer1(*f.button)->Enabled(), inside);
}

void tst_ButSamInput::mouseEventsReportTwips() {
  Fixture f;
  QVERIFY(f.show());
  QCOMPARE(host::TwipsPerPixelX(), 15.0);
  QCOMPARE(host::TwipsPerPixelY(), 15.0);
  QSignalSpy moves(f.button, &ButSam::MouseMove);
  QSignalSpy downs(f.button, &ButSam::MouseDown);
  QSignalSpy ups(f.button, &ButSam::MouseUp);
  sendMove(f.button, QPointF(10, 5), Qt::NoButton, Qt::ShiftModifier | Qt::ControlModifier);
  QCOMPARE(moves.count(), 1);
  // At 15 twips a pixel, (10, 5) becomes (150, 75). No button gives 0, and Shift (1) with Control
  // (2) gives 3.
  QCOMPARE(moves[0], (QVariantList{qint16(0), qint16(3), 150.0f, 75.0f}));
  QTest::mousePress(f.button, Qt::LeftButton, Qt::AltModifier, QPoint(2, 3));
  // The left button is 1 and Alt is 4; pixel (2, 3) becomes (30, 45).
  QCOMPARE(downs[0], (QVariantList{qint16(1), qint16(4), 30.0f, 45.0f}));
  QTest::mouseRelease(f.button, Qt::LeftButton, {}, QPoint(4, 1));
  QCOMPARE(ups[0], (QVariantList{qint16(1), qint16(0), 60.0f, 15.0f}));
  QTest::mousePress(f.button, Qt::MiddleButton, {}, QPoint(1, 1));
  // The middle button is reported as 4, not as the next number after left and right.
  QCOMPARE(downs[1].at(0).value<qint16>(), qint16(4));
  QTest::mouseRelease(f.button, Qt::MiddleButton, {}, QPoint(1, 1));
}

// Swallows the window system's leave notifications, as when the pointer
// leaves with a mouse button held: only the poll can notice then.
class LeaveEater : public QObject {
 public:
  // Returning true stops the event before it reaches the button; every other event passes through
  // untouched.
  bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::Leave; }
};

void tst_ButSamInput::realTimerNoticesTheExit() {
  Fixture f;
  LeaveEater eater;
  f.button->installEventFilter(&eater);
  QVERIFY(f.show());
  f.pointerTo(QPoint(10, 5));
  f.pointerTo(QPoint(11, 5));
  QCOMPARE(Inside::ButtonState(*f.button), 2);
  f.pointerAway();
  // Nothing here raises Tick by hand, so the button's own timer has to find the pointer gone
  // within two seconds. Waiting for Enabled to turn false also shows that the timer stops itself.
  QTRY_VERIFY_WITH_TIMEOUT(!Inside::Timer1(*f.button)->Enabled(), 2000);
  QCOMPARE(Inside::ButtonState(*f.button), 1);
  QVERIFY(Inside::Actives(*f.button)->isHidden());
  QCOMPARE(f.events.count(QStringLiteral("MouseExit")), 1);
}

void tst_ButSamInput::leaveNotificationChecksAtOnce() {
  Fixture f;
  QVERIFY(f.show());
  f.pointerTo(QPoint(10, 5));
  f.pointerTo(QPoint(11, 5));
  QCOMPARE(Inside::ButtonState(*f.button), 2);
  // A leave while the pointer is still at the edge pixel x = W is no exit.
  QCursor::setPos(f.button->mapToGlobal(QPoint(113, 5)));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(f.button, &leave);
  QVERIFY(Inside::Timer1(*f.button)->Enabled());
  QCOMPARE(Inside::ButtonState(*f.button), 2);
  // Off the button, the window system's leave ends tracking without a poll.
  QCursor::setPos(f.window.mapToGlobal(QPoint(250, 100)));
  QApplication::sendEvent(f.button, &leave);
  QVERIFY(!Inside::Timer1(*f.button)->Enabled());
  QCOMPARE(Inside::ButtonState(*f.button), 1);
  // The leave of the real pointer and the one sent by hand may both arrive, but the exit is
  // reported once.
  QCOMPARE(f.events.count(QStringLiteral("MouseExit")), 1);
}

void tst_ButSamInput::togglePresses_data() {
  QTest::addColumn<int>("valueBefore");
  QTest::addColumn<int>("valueAfter");
  QTest::addColumn<int>("pressedLook");
  QTest::addColumn<int>("releasedLook");
  // Switched on (drawn Down): the press switches it off.
  QTest::newRow("on -> off") << 0 << 1 << 1 << 1;
  QTest::newRow("off -> on") << 1 << 0 << 0 << 0;
  // Any value other than 0 is treated as off, so 5 becomes 0 on the first press and 1 on the
  // second; the 5 does not come back.
  QTest::newRow("value 5 counts as off -> on") << 5 << 0 << 0 << 0;
}

void tst_ButSamInput::togglePresses() {
  QFETCH(int, valueBefore);
  QFETCH(int, valueAfter);
  QFETCH(int, pressedLook);
  QFETCH(int, releasedLook);
  Fixture f;
  f.button->setButtonStyle(1);
  f.button->setButtonValue(valueBefore);
  QVERIFY(f.show());
  QSignalSpy changed(f.button, &host::UserControl::propertyChanged);
  // Starting at -1, a value no press writes, makes the check below fail if MouseDown is not raised
  // at all.
  int valueInMouseDown = -1;
  connect(f.button, &ButSam::MouseDown, this, [&] { valueInMouseDown = f.button->ButtonValue(); });
  QTest::mousePress(f.button, Qt::LeftButton, {}, QPoint(10, 5));
  QCOMPARE(f.button->ButtonValue(), valueAfter);
  // The new value is written before MouseDown is raised, so a handler that reads ButtonValue
  // already sees the result of the press.
  QCOMPARE(valueInMouseDown, valueAfter);
  QCOMPARE(Inside::ButtonState(*f.button), pressedLook);
  QTest::mouseRelease(f.button, Qt::LeftButton, {}, QPoint(10, 5));
  QCOMPARE(Inside::ButtonState(*f.button), releasedLook);
  QCOMPARE(changed.count(), 0);  // a press writes the value quietly
  // A second press switches it back.
  QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(10, 5));
  QCOMPARE(f.button->ButtonValue(), valueAfter == 0 ? 1 : 0);
}

void tst_ButSamInput::pushPressWritesButtonValueQuietly() {
  Fixture f;
  QVERIFY(f.show());
  QSignalSpy changed(f.button, &host::UserControl::propertyChanged);
  QTest::mousePress(f.button, Qt::LeftButton, {}, QPoint(10, 5));
  // An ordinary push button also takes value 0 while it is pressed. Unlike setting the property to
  // 0, which shows the frame, this write leaves the frame hidden and raises no propertyChanged.
  QCOMPARE(f.button->ButtonValue(), 0);
  QVERIFY(Inside::Actives(*f.button)->isHidden());  // the frame does not follow this write
  QTest::mouseRelease(f.button, Qt::LeftButton, {}, QPoint(10, 5));
  QCOMPARE(Inside::ButtonState(*f.button), 1);
  QCOMPARE(changed.count(), 0);
}

void tst_ButSamInput::accessKeyClicksWithoutChangingTheLook_data() {
  QTest::addColumn<QStringList>("captions");  // assigned in this order
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("clicks");
  QTest::newRow("Latin letter") << QStringList{"&Send"} << int(Qt::Key_S) << 1;
  // 0x041E is the character code of the capital Cyrillic О. Qt has no named key for it, so the
  // number itself is used as the key.
  QTest::newRow("Cyrillic letter") << QStringList{"&Отправить"} << 0x041E << 1;
  QTest::newRow("another letter does nothing") << QStringList{"&Send"} << int(Qt::Key_E) << 0;
  // A doubled ampersand stands for a plain character and names no key, so S from the first caption
  // still clicks. A single ampersand at the end, in the next row, removes the key instead.
  QTest::newRow("doubled ampersand keeps the old key") << QStringList{"&Send", "A&&B"} << int(Qt::Key_S) << 1;
  QTest::newRow("trailing ampersand clears it") << QStringList{"&Send", "Send&"} << int(Qt::Key_S) << 0;
  QTest::newRow("the new key replaces the old") << QStringList{"&Send", "&Go"} << int(Qt::Key_S) << 0;
}

void tst_ButSamInput::accessKeyClicksWithoutChangingTheLook() {
  QFETCH(QStringList, captions);
  QFETCH(int, key);
  QFETCH(int, clicks);
  Fixture f;
  for (const QString& c : captions)
    f.button->setCaption(c);
  QVERIFY(f.show());
  f.window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&f.window));
  // The picture and state are taken after the window became active, since a focus change redraws
  // the face and would be mistaken for an effect of the key.
  const QImage before = Inside::surface(*f.button).image().copy();
  const qint32 state = Inside::ButtonState(*f.button);
  f.events.clear();
  // Sent with its text, as a keyboard would: QTest cannot spell Cyrillic keys.
  QTest::sendKeyEvent(QTest::Click, &f.window, Qt::Key(key), QString(QChar(key)).toLower(), Qt::AltModifier);
  QCOMPARE(f.events.count(QStringLiteral("Click")), clicks);
  // The quiet look is checked just where a click is due: the click must come without MouseDown or
  // MouseUp and without any redraw that shows.
  if (clicks) {
    QCOMPARE(f.events.count(QStringLiteral("MouseDown")), 0);
    QCOMPARE(f.events.count(QStringLiteral("MouseUp")), 0);
    QCOMPARE(Inside::ButtonState(*f.button), state);
    QCOMPARE(Inside::surface(*f.button).image(), before);
  }
}

void tst_ButSamInput::spaceRaisesKeysButNoClick() {
  Fixture f;
  QVERIFY(f.show());
  f.button->setFocus();
  QSignalSpy downs(f.button, &ButSam::KeyDown);
  QSignalSpy presses(f.button, &ButSam::KeyPress);
  QSignalSpy ups(f.button, &ButSam::KeyUp);
  // Taken after setFocus, so that any drawing caused by the focus is already part of the picture
  // to compare with.
  const QImage before = Inside::surface(*f.button).image().copy();
  QTest::keyClick(f.button, Qt::Key_Space);
  QCOMPARE(f.events, (QStringList{"KeyDown", "KeyPress", "KeyUp"}));
  QCOMPARE(downs[0], (QVariantList{qint16(32), qint16(0)}));
  QCOMPARE(presses[0], (QVariantList{qint16(32)}));
  QCOMPARE(ups[0], (QVariantList{qint16(32), qint16(0)}));
  QCOMPARE(Inside::surface(*f.button).image(), before);
  QCOMPARE(f.button->ButtonValue(), 1);
  f.events.clear();
  QTest::keyClick(f.button, Qt::Key_Return);
  QTest::keyClick(f.button, Qt::Key_A, Qt::ShiftModifier);
  QCOMPARE(f.events.count(QStringLiteral("Click")), 0);
  // QTest sends a separate press of Shift before the A, so the last KeyDown is the one to look at:
  // code 65 with Shift as 1.
  QCOMPARE(downs.last(), (QVariantList{qint16(65), qint16(1)}));
}

// KeyDown and KeyUp name the key, never another one: a punctuation key
// whose character shares its number with a cursor, system or function
// key's code must not pass for that key.
void tst_ButSamInput::keyCodesNameTheKey_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<int>("code");
  QTest::newRow("Right arrow") << int(Qt::Key_Right) << 0 << 0x27;
  // The apostrophe's character code is 0x27, the same number as the Right arrow's key code in the
  // row above. Passing the character straight through would confuse the two, so 0xDE is expected.
  QTest::newRow("apostrophe is not the Right arrow") << int(Qt::Key_Apostrophe) << 0 << 0xDE;
  QTest::newRow("backslash is not the right Windows key") << int(Qt::Key_Backslash) << 0 << 0xDC;
  QTest::newRow("[ is not the Windows key") << int(Qt::Key_BracketLeft) << 0 << 0xDB;
  QTest::newRow("] is not the menu key") << int(Qt::Key_BracketRight) << 0 << 0xDD;
  QTest::newRow("` is not keypad 0") << int(Qt::Key_QuoteLeft) << 0 << 0xC0;
  // Shifted characters are traced back to the key they sit on: the exclamation mark is character
  // 0x21, Page Up's code, but belongs to the 1 key, 0x31. The parenthesis and the asterisk below
  // work the same way.
  QTest::newRow("! is the 1 key, not Page Up") << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << 0x31;
  QTest::newRow("( is the 9 key, not Down") << int(Qt::Key_ParenLeft) << int(Qt::ShiftModifier) << 0x39;
  QTest::newRow("* is the 8 key, not Print") << int(Qt::Key_Asterisk) << int(Qt::ShiftModifier) << 0x38;
  // The same Qt key as in the row above; the keypad modifier alone decides between 0x38 and 0x6A.
  QTest::newRow("keypad *") << int(Qt::Key_Asterisk) << int(Qt::KeypadModifier) << 0x6A;
  // The brace is character 0x7B, the code of F12 in the next row. It must give 0xDB, the same as
  // the unshifted bracket on that key.
  QTest::newRow("{ is not F12") << int(Qt::Key_BraceLeft) << int(Qt::ShiftModifier) << 0xDB;
  QTest::newRow("F12") << int(Qt::Key_F12) << 0 << 0x7B;
  QTest::newRow("double quote is not Page Down") << int(Qt::Key_QuoteDbl) << int(Qt::ShiftModifier) << 0xDE;
}

void tst_ButSamInput::keyCodesNameTheKey() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(int, code);
  Fixture f;
  QVERIFY(f.show());
  f.button->setFocus();
  QSignalSpy downs(f.button, &ButSam::KeyDown);
  QSignalSpy ups(f.button, &ButSam::KeyUp);
  // One key as it comes with its modifiers already held.
  for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    // Built by hand because QTest::keyClick would add a press and release of Shift itself, and the
    // counts of exactly one KeyDown and one KeyUp would fail.
    QKeyEvent e(type, key, Qt::KeyboardModifiers(modifiers));
    QApplication::sendEvent(f.button, &e);
  }
  QCOMPARE(downs.count(), 1);
  QCOMPARE(downs[0].at(0).value<qint16>(), qint16(code));
  QCOMPARE(ups.count(), 1);
  QCOMPARE(ups[0].at(0).value<qint16>(), qint16(code));
}

void tst_ButSamInput::focusAndDefaultButtonLook() {
  Fixture f;
  f.button->setCaption(QString());  // nothing but the frame on row 4
  f.button->setAllowFocus(true);
  QVERIFY(f.show());
  f.window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&f.window));
  f.button->clearFocus();       // activation may have handed it the focus
  f.button->setButtonValue(2);  // the focus frame is drawn in every look but Up
  // Counts the columns from 4 to 99 where row 4 differs from the back colour while row 3 above it
  // does not, which is a thin line and not a filled area. More than 20 of the 96 columns are asked
  // for, so the line may have gaps, but a few stray pixels do not pass.
  const auto framed = [&] {
    int inverted = 0;
    for (int x = 4; x < 100; ++x)
      inverted += butsam::GetPixel(Inside::surface(*f.button), x, 4) != 0x00E0E0E0 &&
                  butsam::GetPixel(Inside::surface(*f.button), x, 3) == 0x00E0E0E0;
    return inverted > 20;
  };
  QVERIFY(!framed());
  f.button->setFocus();
  // HasFocus is the button's own flag. It follows the keyboard focus here and the default-button
  // setting further down, and the frame follows the flag.
  QVERIFY(Inside::HasFocus(*f.button));
  QVERIFY(framed());
  QCOMPARE(Inside::ButtonState(*f.button), 2);  // look unchanged
  f.button->clearFocus();
  QVERIFY(!Inside::HasFocus(*f.button));
  QVERIFY(!framed());
  f.events.clear();
  f.ambient.setDisplayAsDefault(true);  // the window makes it its default button
  QVERIFY(Inside::HasFocus(*f.button));
  QVERIFY(framed());
  // The button is told of each ambient change, but must act just on the one that concerns the
  // default button.
  f.ambient.setUserMode(true);  // another ambient name changes nothing
  QVERIFY(Inside::HasFocus(*f.button));
  f.button->setFocus();
  f.ambient.setDisplayAsDefault(false);  // taken away even while focused
  // The button still has the keyboard focus at this point; the last change wins, so the flag and
  // the frame go all the same.
  QVERIFY(!Inside::HasFocus(*f.button));
  QVERIFY(!framed());
  QVERIFY(f.events.isEmpty());
}

void tst_ButSamInput::dragOverShowsOverAndDropReportsPixels() {
  Fixture f;
  QVERIFY(f.show());
  QMimeData data;
  data.setText(QStringLiteral("FF D0 02 00 32 00 FA FD"));
  // The handler stores the values, not the pointers, because it is handed the addresses of the
  // event's arguments and the checks run after the call has ended.
  QList<QVariantList> overs;
  connect(f.button, &ButSam::OLEDragOver, this,
          [&](const QMimeData* d, qint32* effect, qint16* button, qint16* shift, float* x, float* y,
              qint16* state) { overs << QVariantList{d == &data, *effect, *button, *shift, *x, *y, *state}; });
  QVariantList dropped;
  connect(f.button, &ButSam::OLEDragDrop, this,
          [&](const QMimeData* d, qint32* effect, qint16*, qint16*, float* x, float* y) {
            dropped = {d->text(), *x, *y};
            *effect = butsam::vbDropEffectCopy;
          });

  QDragEnterEvent enter(QPoint(7, 3), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.button, &enter);
  QVERIFY(enter.isAccepted());
  QCOMPARE(Inside::ButtonState(*f.button), 2);
  // Copy (1) and Move (2) are both offered, which gives 3; the left button is 1 and no modifier is
  // 0. The position is 7 and 3 in pixels, where the mouse events would give 105 and 45 twips. The
  // final 0 marks the enter; a move gives 2 and a leave gives 1.
  QCOMPARE(overs.last(), (QVariantList{true, 3, qint16(1), qint16(0), 7.0f, 3.0f, qint16(0)}));

  QDragMoveEvent move(QPoint(9, 4), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.button, &move);
  QCOMPARE(overs.last().at(6), QVariant(qint16(2)));
  QCOMPARE(Inside::ButtonState(*f.button), 2);

  QDragLeaveEvent leave;
  QApplication::sendEvent(f.button, &leave);
  QCOMPARE(overs.last().at(6), QVariant(qint16(1)));
  QCOMPARE(Inside::ButtonState(*f.button), 1);

  // The leave ended the first drag, so a new enter has to come before the drop.
  QApplication::sendEvent(f.button, &enter);
  QDropEvent drop(QPointF(12, 6), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.button, &drop);
  QCOMPARE(dropped, (QVariantList{QStringLiteral("FF D0 02 00 32 00 FA FD"), 12.0f, 6.0f}));
  QVERIFY(drop.isAccepted());
  // The handler wrote Copy into the effect, and that choice must come back as the action of Qt's
  // event although Move was offered too.
  QCOMPARE(drop.dropAction(), Qt::CopyAction);
}

void tst_ButSamInput::dragHandlerEffectReachesQt() {
  Fixture f;
  QVERIFY(f.show());
  QMimeData data;
  data.setText(QStringLiteral("x"));
  // The handler holds this variable by reference, so changing it later changes the answer to the
  // next event without connecting again.
  qint32 answer = butsam::vbDropEffectNone;
  connect(f.button, &ButSam::OLEDragOver, this,
          [&](const QMimeData*, qint32* effect, qint16*, qint16*, float*, float*, qint16*) { *effect = answer; });
  // Qt hands moves and the drop only to the widget that took the enter,
  // which the button always does so that the leave comes back to it.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(f.button, &enter);
  QVERIFY(enter.isAccepted());
  // The enter is accepted, yet the refusal still shows: its action is IgnoreAction. The move that
  // follows is refused outright.
  QCOMPARE(enter.dropAction(), Qt::IgnoreAction);
  QDragMoveEvent refused(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(f.button, &refused);
  QVERIFY(!refused.isAccepted());

  answer = butsam::vbDropEffectMove;
  QDragMoveEvent moved(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(f.button, &moved);
  QVERIFY(moved.isAccepted());
  // Both actions were offered, and the handler's Move must win over Copy.
  QCOMPARE(moved.dropAction(), Qt::MoveAction);

  // Nobody takes the drop up: the source is told nothing was done.
  disconnect(f.button, &ButSam::OLEDragOver, this, nullptr);
  // OLEDragDrop has no handler in this test, so the drop goes unanswered and must be left
  // unaccepted.
  QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(f.button, &drop);
  QVERIFY(!drop.isAccepted());
}

void tst_ButSamInput::startDragCalledOffByItsHandler() {
  Fixture f;
  QList<qint32> completed;
  connect(f.button, &ButSam::OLEStartDrag, this, [](QMimeData* data, qint32* allowed) {
    // The checks run inside the handler because the data and the allowed effects are passed to it
    // by pointer. Copy and Move are both allowed at first, and the handler takes both away.
    QVERIFY(data);
    QCOMPARE(*allowed, butsam::vbDropEffectCopy | butsam::vbDropEffectMove);
    *allowed = butsam::vbDropEffectNone;
  });
  connect(f.button, &ButSam::OLECompleteDrag, this, [&](qint32* effect) { completed << *effect; });
  f.button->OLEDrag();  // returns at once: no drag runs
  // Even a drag that was called off reports its end, exactly once and with effect 0, so code that
  // waits for the completion is not left hanging.
  QCOMPARE(completed, (QList<qint32>{0}));
}

void tst_ButSamInput::dragDataAsksForPromisedFormatsOnce() {
  int asked = 0;
  // The callback gets the object itself and fills in the missing format through setData, so the
  // read that asked for it can return the bytes.
  butsam::DragData data([&](butsam::DragData* d, const QString& type, qint16 format) {
    ++asked;
    QCOMPARE(type, QStringLiteral("text/plain"));
    QCOMPARE(format, qint16(1));
    d->setData(type, "FF D0");
  });
  data.setData(QStringLiteral("text/plain"), QByteArray());  // promised, not yet filled
  data.setData(QStringLiteral("application/x-kalden"), "ready");
  // This format was given its bytes at once, so reading it must not call back.
  QCOMPARE(data.data(QStringLiteral("application/x-kalden")), QByteArray("ready"));
  QCOMPARE(asked, 0);
  QCOMPARE(data.text(), QStringLiteral("FF D0"));
  QCOMPARE(data.text(), QStringLiteral("FF D0"));
  // Two reads, one question: the bytes stored during the first read serve the second.
  QCOMPARE(asked, 1);
  QCOMPARE(butsam::DataFormatOf(QStringLiteral("text/uri-list")), qint16(15));
  QCOMPARE(butsam::DataFormatOf(QStringLiteral("image/png")), qint16(2));
}

void tst_ButSamInput::designerModeNeverTracks() {
  Fixture f;
  // Set before the window is shown, so that every event the button gets while shown already falls
  // in designer mode.
  f.ambient.setUserMode(false);
  QVERIFY(f.show());
  sendMove(f.button, QPointF(10, 5));
  QVERIFY(!Inside::Timer1(*f.button)->Enabled());
  // With the user mode on, this same first move would leave the look at 1 and start the timer.
  QCOMPARE(Inside::ButtonState(*f.button), 2);  // straight to the look
}

void tst_ButSamInput::resizeRedrawsUpAndCoversTheFrame() {
  Fixture f;
  QVERIFY(f.show());
  f.pointerTo(QPoint(10, 5));
  f.pointerTo(QPoint(11, 5));
  QCOMPARE(Inside::ButtonState(*f.button), 2);
  // Starts at -1 so that a missing Resize event cannot pass for state 1.
  qint32 stateInResize = -1;
  connect(f.button, &ButSam::Resize, this, [&] { stateInResize = Inside::ButtonState(*f.button); });
  f.events.clear();
  f.button->resize(150, 30);
  // The pointer is still on the button, but the resize raises neither a MouseExit nor a new
  // MouseEnter.
  QCOMPARE(f.events, QStringList{"Resize"});
  QCOMPARE(stateInResize, 1);  // redrawn Up before the event
  QCOMPARE(Inside::surface(*f.button).size(), QSize(150, 30));
  QCOMPARE(Inside::Actives(*f.button)->geometry(), QRect(0, 0, 150, 30));
}

void tst_ButSamInput::showingASwitchedOnButtonShowsTheFrame() {
  Fixture f;
  // No focus: the focus redraw in Up would hide the frame again at once.
  f.button->setFocusPolicy(Qt::NoFocus);
  f.button->setButtonValue(0);
  // isHidden reads the frame's own setting and works before the window is shown; isVisible would
  // still be false here, and is used after the show instead.
  QVERIFY(!Inside::Actives(*f.button)->isHidden());
  // Showing first delivers the pending resize, which redraws the state the
  // button is in; the show itself shows the frame as well.
  QVERIFY(f.show());
  QCOMPARE(Inside::ButtonState(*f.button), 0);
  QVERIFY(Inside::Actives(*f.button)->isVisible());
  QCOMPARE(Inside::Actives(*f.button)->geometry(), f.button->rect());
}

QTEST_MAIN(tst_ButSamInput)
#include "tst_butsam_input.moc"
