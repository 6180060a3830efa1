// The pick list driven as its owner and its user drive it: assignments from
// code, pointer and keys on the parts, the open list, layout and persistence.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>

#include "controls/InCombo/ArrowPictures.h"
#include "controls/InCombo/InCombo.h"
#include "host/gui/Font.h"
#include "host/gui/Metrics.h"
#include "host/gui/PropertyBag.h"
#include "host/gui/WindowDefinition.h"
#include "host/widgets/Shape.h"
#include "host/widgets/UserControl.h"

using Operation = std::function<void(InCombo&)>;
// Columns of a test table are stored as meta-types, so the function type must be declared as one.
// The macro has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Operation)

namespace {

// The tests name entries by their position here: 0 is the red one, 2 the yellow, 4 the white.
// Reordering or lengthening the list changes the expected indexes in the tables below, where 5
// stands for "one past the end".
const QStringList Colours = {QStringLiteral("Красный"), QStringLiteral("Зелёный"), QStringLiteral("Жёлтый"),
                             QStringLiteral("Синий"), QStringLiteral("Белый")};

// At the 15 twips per pixel that initTestCase insists on, px(1515) is 101 and py(360) is 24.
int px(int twips) { return host::TwipsToPixelsX(twips); }
int py(int twips) { return host::TwipsToPixelsY(twips); }

// Reads through the public methods rather than the inner list, because appended entries may still
// be waiting outside it.
QStringList entries(const InCombo& c) {
  QStringList out;
  for (int i = 0; i < c.ListCount(); ++i)
    out << c.List(i);
  return out;
}

// A shown window holding one pick list filled with five colours.
struct Fixture {
  QWidget window;
  host::AmbientProperties ambient;
  // A child of the window, which deletes it.
  InCombo* combo = nullptr;

  // With fill false the list stays empty for tests that bring their own entries. The position is
  // relative to the window and leaves room below for the open list.
  explicit Fixture(bool fill = true, QPoint at = QPoint(40, 30)) {
    window.resize(400, 300);
    combo = new InCombo(&window);
    combo->setAmbient(&ambient);
    combo->move(at);
    combo->resize(px(1515), py(360));
    if (fill)
      for (const QString& c : Colours)
        combo->AddItem(c);
    window.show();
    // The pointer starts in the window's far corner, off the control,
    // whatever the test before left it over: a move to where the pointer
    // already is sends nothing, so "the pointer comes by" would not come.
    QCursor::setPos(window.mapToGlobal(QPoint(window.width() - 1, window.height() - 1)));
    // Delivers the show and the pointer move now, so that they cannot arrive in the middle of the
    // test.
    QCoreApplication::processEvents();
  }

  // Finds a part by its object name and type. A missing part ends the whole run through qFatal, so
  // callers use the result without a null check.
  template <class T = QWidget>
  T* part(const char* name) const {
    T* p = combo->findChild<T*>(QString::fromLatin1(name));
    if (!p)
      qFatal("no part %s", name);
    return p;
  }
  QLineEdit* text1() const { return part<QLineEdit>("Text1"); }
  QComboBox* combo1() const { return part<QComboBox>("Combo1"); }
  QLabel* pic2() const { return part<QLabel>("Pic2"); }
  // The view sits in the combo box's popup container, a top-level window of its own. So window()
  // gives the thing that appears and disappears on screen, not the fixture's window.
  QWidget* popup() const { return combo1()->view()->window(); }
};

// A handler that notes what the owner would see at the moment Click runs.
struct ClickProbe {
  int clicks = 0;
  // A value ListIndex never returns, so a handler that did not run cannot pass for one that saw
  // -1.
  int listIndex = -99;
  QString text;
  QStringList changed;        // property names marked changed, in order
  QStringList changedBefore;  // those marked before the Click ran

  // Both connections keep a pointer to this probe, so it must not be moved or copied in place of
  // the original once attached. Copying changed inside the Click handler records which property
  // marks came before the event, which is how the tests tell the order of the two signals.
  void attach(InCombo* c) {
    QObject::connect(c, &InCombo::Click, c, [this, c] {
      ++clicks;
      listIndex = c->ListIndex();
      text = c->Text();
      changedBefore = changed;
    });
    QObject::connect(c, &host::UserControl::propertyChanged, c, [this](const QString& name) { changed << name; });
  }
};

// grab() paints the widget into a pixmap, so what lies over it on screen does not matter. The
// alpha is forced to 0xFF to match qRgb values.
QRgb pixelAt(QWidget* w, QPoint p) { return w->grab().toImage().pixel(p) | 0xFF000000u; }

// The rows of an image that hold ink: pixels unlike the one at its left edge.
std::pair<int, int> inkRows(const QImage& image) {
  // One fixed format makes equal colours equal numbers, whatever format the grab produced.
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  // The pixel at the left edge, halfway down, stands for the background. The text must therefore
  // not touch that pixel.
  const QRgb background = img.pixel(0, img.height() / 2);
  int top = -1, bottom = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 1; x < img.width(); ++x)
      if (img.pixel(x, y) != background) {
        // The first row with ink fixes the top, and later inked rows push the bottom down. One
        // differing pixel settles a row, so the scan moves on. An image without ink gives {-1,
        // -1}.
        if (top < 0)
          top = y;
        bottom = y;
        break;
      }
  return {top, bottom};
}

// How many pixel rows of ink the text has when nothing clips it.
int fullInkHeight(const QString& text, const QFont& font) {
  // The canvas is far larger than the text: with the baseline at row 60 there are 60 rows above it
  // and 39 below, so the fonts used here cannot be clipped.
  QImage image(400, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The inner block ends the painter before the image is read.
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPoint(10, 60), text);
  }
  const auto [top, bottom] = inkRows(image);
  // Both rows belong to the ink, hence the + 1: rows 48 to 63 make 16.
  return bottom - top + 1;
}

// Contrast of two colours as the guidelines for readable screen text
// measure it: 1 (the same) to 21 (black on white).
double contrastRatio(QRgb a, QRgb b) {
  const auto luminance = [](QRgb rgb) {
    const auto linear = [](int v) {
      // Channel values are gamma-encoded, so they are turned into linear light before being
      // weighted and added.
      const double c = v / 255.0;
      return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
  };
  // Putting the lighter colour on top makes the order of the arguments irrelevant. The 0.05 keeps
  // the divisor above zero for black: white on black gives 1.05 / 0.05 = 21.
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A row's background, read beside its text on each pixel line (some styles
// draw the highlight as a gradient inside a frame), and the contrast of the
// text against it: that of the pixel that stands out most from the
// background of its line, a stroke's core rather than its softened edge.
struct RowInk {
  QRgb background = 0;  // halfway down
  double contrast = 1;
};

RowInk measureRow(const QImage& image) {
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  constexpr int Beside = 2;  // inside a frame, left of where the text starts
  RowInk ink;
  // This single value is what highlightedEntryIsReadable compares between two rows to see that one
  // of them is highlighted. The contrast below uses the background of each line instead.
  ink.background = img.pixel(Beside, img.height() / 2);
  for (int y = 0; y < img.height(); ++y) {
    const QRgb back = img.pixel(Beside, y);
    for (int x = Beside + 1; x < img.width(); ++x)
      ink.contrast = std::max(ink.contrast, contrastRatio(img.pixel(x, y), back));
  }
  return ink;
}

}  // namespace

class tst_InCombo : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before the other slots and runs none of them if it fails, so a screen with
  // another resolution gives one clear failure instead of many wrong pixel counts.
  void initTestCase() {
    // The layout table below is written for 96 dots per inch.
    QCOMPARE(host::TwipsPerPixelX(), 15.0);
    QCOMPARE(host::TwipsPerPixelY(), 15.0);
  }

  // --- Assignments from code -------------------------------------------

  void listIndexAssignment_data() {
    QTest::addColumn<int>("assigned");
    QTest::addColumn<int>("expectedIndex");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<int>("expectedClicks");
    // The columns are the index assigned, then the index, text and number of Click events
    // expected. Nothing is selected beforehand, so a refused index must leave -1 and an empty
    // text.
    QTest::newRow("third of five") << 2 << 2 << Colours[2] << 1;
    QTest::newRow("first") << 0 << 0 << Colours[0] << 1;
    QTest::newRow("last") << 4 << 4 << Colours[4] << 1;
    QTest::newRow("one past the end") << 5 << -1 << QString() << 0;
    QTest::newRow("99") << 99 << -1 << QString() << 0;
    // Only -1 means "no entry"; other negative numbers are refused like those past the end.
    QTest::newRow("-2") << -2 << -1 << QString() << 0;
    // 65538 is 65536 + 2. Cut to 16 bits it would become 2 and select the third entry, so the
    // index must be compared at full width.
    QTest::newRow("beyond 16 bits") << 65538 << -1 << QString() << 0;
  }

  void listIndexAssignment() {
    QFETCH(int, assigned);
    QFETCH(int, expectedIndex);
    QFETCH(QString, expectedText);
    QFETCH(int, expectedClicks);
    Fixture f;
    ClickProbe probe;
    probe.attach(f.combo);

    f.combo->setListIndex(assigned);

    QCOMPARE(probe.clicks, expectedClicks);
    QCOMPARE(f.combo->ListIndex(), expectedIndex);
    QCOMPARE(f.combo->Text(), expectedText);
    QCOMPARE(entries(*f.combo), Colours);
    // Marked changed whether or not the list took the index.
    QCOMPARE(probe.changed, QStringList{QStringLiteral("ListIndex")});
  }

  void clickRunsInsideListIndexAssignment() {
    Fixture f;
    ClickProbe probe;
    probe.attach(f.combo);
    f.combo->setListIndex(2);
    // What the handler saw is the finished choice, before "ListIndex" was marked.
    QCOMPARE(probe.listIndex, 2);
    QCOMPARE(probe.text, Colours[2]);
    QCOMPARE(probe.changedBefore, QStringList());
  }

  // The spy is made after the first choice, so it counts only what the refused index causes.
  void refusedIndexLeavesEarlierChoice() {
    Fixture f;
    f.combo->setListIndex(3);
    QSignalSpy clicks(f.combo, &InCombo::Click);
    f.combo->setListIndex(99);
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(f.combo->ListIndex(), 3);
    QCOMPARE(f.combo->Text(), Colours[3]);
  }

  void minusOneClearsOnlyTheSelection() {
    Fixture f;
    f.combo->setListIndex(1);
    QSignalSpy clicks(f.combo, &InCombo::Click);
    // Unlike 99, -1 is accepted: it drops the selection. The field keeps the old text, so
    // afterwards ListIndex and Text no longer describe the same entry.
    f.combo->setListIndex(-1);
    QCOMPARE(f.combo->ListIndex(), -1);
    QCOMPARE(f.combo->Text(), Colours[1]);
    QCOMPARE(clicks.count(), 0);
  }

  // QComboBox does not signal a change when its current index is set to the value it already has.
  // Click therefore cannot depend on that signal alone, or a window restoring the same choice
  // would not recompute.
  void sameIndexAgainIsAChoiceAgain() {
    Fixture f;
    f.combo->setListIndex(1);
    QSignalSpy clicks(f.combo, &InCombo::Click);
    f.combo->setListIndex(1);
    QCOMPARE(clicks.count(), 1);
  }

  void textAssignment_data() {
    QTest::addColumn<int>("selectedBefore");
    // -1 means that no entry is chosen before the text is assigned.
    QTest::addColumn<QString>("assigned");
    QTest::newRow("saved port, nothing chosen") << -1 << QStringLiteral("COM7");
    QTest::newRow("not an entry, third chosen") << 2 << QStringLiteral("Оранжевый");
    // The text equals entry 3 while entry 0 is selected. The selection must stay at 0, because
    // assigning Text does not search the list.
    QTest::newRow("an entry's text") << 0 << Colours[3];
    QTest::newRow("empty") << 1 << QString();
  }

  void textAssignment() {
    QFETCH(int, selectedBefore);
    QFETCH(QString, assigned);
    Fixture f;
    if (selectedBefore >= 0)
      f.combo->setListIndex(selectedBefore);
    ClickProbe probe;
    probe.attach(f.combo);

    f.combo->setText(assigned);

    QCOMPARE(probe.clicks, 1);
    QCOMPARE(probe.text, assigned);  // already shown when the handler runs
    // The reverse of ListIndex: here the property is marked changed first and Click runs
    // afterwards. Swapping the two steps in the control would fail this line or the one in
    // clickRunsInsideListIndexAssignment.
    QCOMPARE(probe.changedBefore, QStringList{QStringLiteral("Text")});
    QCOMPARE(f.combo->Text(), assigned);
    QCOMPARE(f.combo->ListIndex(), selectedBefore);
  }

  // QLineEdit::setText leaves the cursor at the end and scrolls a long text to its tail. A cursor
  // at 0 shows that the control moved it back to the beginning.
  void longTextShowsFromItsStart() {
    Fixture f;
    f.combo->setText(QStringLiteral("Очень длинное название порта, которое не помещается"));
    QCOMPARE(f.text1()->cursorPosition(), 0);
  }

  void typedTextIsReadBackWithoutClick() {
    Fixture f;
    f.combo->setListIndex(1);
    QSignalSpy clicks(f.combo, &InCombo::Click);
    f.text1()->setFocus();
    // With the old text selected, the first typed letter replaces it, so the field ends up holding
    // "COM12" alone.
    f.text1()->selectAll();
    QTest::keyClicks(f.text1(), QStringLiteral("COM12"));
    QCOMPARE(f.combo->Text(), QStringLiteral("COM12"));
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(f.combo->ListIndex(), 1);
    QCOMPARE(entries(*f.combo), Colours);
  }

  // A list that takes only its entries settles the typing as it ends: the
  // entry named is chosen (one Click), anything else gives way to the text
  // shown before; a list that takes any text keeps it, with no Click.
  void typingEnds_data() {
    QTest::addColumn<bool>("entriesOnly");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("ending");  // Return, focus (to another control), owner (FinishTyping)
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("listIndex");
    QTest::addColumn<int>("clicks");
    QTest::newRow("entry, Return") << true << "Синий"
                                   << "Return"
                                   << "Синий" << 3 << 1;
    QTest::newRow("entry in lower case with spaces, focus") << true << " синий "
                                                            << "focus"
                                                            << "Синий" << 3 << 1;
    QTest::newRow("entry, owner") << true << "Белый"
                                  << "owner"
                                  << "Белый" << 4 << 1;
    QTest::newRow("no entry, Return") << true << "Серый"
                                      << "Return"
                                      << "Зелёный" << 1 << 0;
    QTest::newRow("no entry, focus") << true << "Сини"
                                     << "focus"
                                     << "Зелёный" << 1 << 0;
    QTest::newRow("empty, owner") << true << ""
                                  << "owner"
                                  << "Зелёный" << 1 << 0;
    QTest::newRow("any text, Return") << false << "COM12"
                                      << "Return"
                                      << "COM12" << 1 << 0;
    QTest::newRow("any text, focus") << false << "Синий"
                                     << "focus"
                                     << "Синий" << 1 << 0;
  }
  void typingEnds() {
    QFETCH(bool, entriesOnly);
    QFETCH(QString, typed);
    QFETCH(QString, ending);
    QFETCH(QString, shown);
    QFETCH(int, listIndex);
    QFETCH(int, clicks);
    Fixture f;
    auto* other = new QPushButton(QStringLiteral("Отправить"), &f.window);
    other->move(10, 200);
    other->show();
    f.combo->setEntriesOnly(entriesOnly);
    f.combo->setListIndex(1);
    ClickProbe probe;
    probe.attach(f.combo);
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.text1()->setFocus();
    f.text1()->selectAll();
    if (typed.isEmpty())
      QTest::keyClick(f.text1(), Qt::Key_Delete);
    for (const QChar c : typed)
      QTest::sendKeyEvent(QTest::Click, f.text1(), Qt::Key_unknown, QString(c), {});
    QCOMPARE(f.combo->Text(), typed);
    QCOMPARE(probe.clicks, 0);
    if (ending == "Return")
      QTest::keyClick(f.text1(), Qt::Key_Return);
    else if (ending == "focus")
      other->setFocus(Qt::MouseFocusReason);
    else
      f.combo->FinishTyping();
    QCOMPARE(f.combo->Text(), shown);
    QCOMPARE(f.combo->ListIndex(), listIndex);
    QCOMPARE(probe.clicks, clicks);
    if (clicks)
      QCOMPARE(probe.text, shown);  // the owner reads the entry, not the typing
    // Settled once: ending again changes nothing.
    f.combo->FinishTyping();
    QCOMPARE(probe.clicks, clicks);
    QCOMPARE(f.combo->Text(), shown);
  }

  // A control destroyed with the focus and a typing in its field ends
  // without a choice: no Click from a control that is going.
  void typingLeftAtDestructionChoosesNothing() {
    Fixture f;
    f.combo->setEntriesOnly(true);
    f.combo->setListIndex(1);
    ClickProbe probe;
    probe.attach(f.combo);
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.text1()->setFocus();
    f.text1()->selectAll();
    for (const QChar c : QStringLiteral("Белый"))  // an entry, which the end of typing would choose
      QTest::sendKeyEvent(QTest::Click, f.text1(), Qt::Key_unknown, QString(c), {});
    QCOMPARE(QApplication::focusWidget(), f.text1());
    delete f.combo;
    QCOMPARE(probe.clicks, 0);
  }

  // --- The entries ---------------------------------------------------------

  void listOperationsRaiseNoClick_data() {
    // The operations run on a list whose third entry is selected, so index 2 in these rows is the
    // selected entry and 0 is one before it.
    QTest::addColumn<Operation>("operation");
    QTest::newRow("AddItem") << Operation([](InCombo& c) { c.AddItem(QStringLiteral("Серый")); });
    QTest::newRow("AddItem at 0") << Operation([](InCombo& c) { c.AddItem(QStringLiteral("Серый"), 0); });
    QTest::newRow("RemoveItem selected") << Operation([](InCombo& c) { c.RemoveItem(2); });
    QTest::newRow("RemoveItem other") << Operation([](InCombo& c) { c.RemoveItem(0); });
    QTest::newRow("Clear") << Operation([](InCombo& c) { c.Clear(); });
    QTest::newRow("List selected") << Operation([](InCombo& c) { c.setList(2, QStringLiteral("Серый")); });
    QTest::newRow("Refresh") << Operation([](InCombo& c) { c.Refresh(); });
    QTest::newRow("ReadProperties") << Operation([](InCombo& c) {
      host::PropertyBag bag;
      bag.WriteProperty(QStringLiteral("Text"), QStringLiteral("Синий"), QString());
      c.ReadProperties(bag);
    });
    QTest::newRow("Font") << Operation([](InCombo& c) { c.setFont(host::NewFont("Arial", 12)); });
  }

  void listOperationsRaiseNoClick() {
    QFETCH(Operation, operation);
    Fixture f;
    f.combo->setListIndex(2);
    QSignalSpy clicks(f.combo, &InCombo::Click);
    // The enabled state is compared as well, because a real choice re-enables the text field and
    // these operations must not act like one.
    const bool enabledBefore = f.text1()->isEnabled();
    operation(*f.combo);
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(f.text1()->isEnabled(), enabledBefore);
  }

  // A non-editable QComboBox makes the first entry added to an empty list current by itself. The
  // control has to undo or prevent that, or filling a list would leave entry 0 selected without
  // anyone choosing it.
  void addingNeverSelects() {
    Fixture f(false);
    QCOMPARE(f.combo->ListIndex(), -1);
    f.combo->AddItem(Colours[0]);
    QCOMPARE(f.combo->ListIndex(), -1);
    QCOMPARE(f.combo->Text(), QString());
    f.combo->AddItem(Colours[1]);
    QCOMPARE(f.combo->ListIndex(), -1);
    QCOMPARE(f.combo->ListCount(), 2);
  }

  void addItemAtIndex_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("expectedListIndex");  // with entry 2 selected before
    const QString g = QStringLiteral("Серый");
    // The selection belongs to the entry, not to the number: inserting at or before index 2 pushes
    // the selected entry to 3, while inserting after it leaves 2.
    QTest::newRow("front") << 0 << true
                           << QStringList{g, Colours[0], Colours[1], Colours[2], Colours[3], Colours[4]} << 3;
    QTest::newRow("before selected") << 2 << true
                                     << QStringList{Colours[0], Colours[1], g, Colours[2], Colours[3], Colours[4]}
                                     << 3;
    QTest::newRow("after selected") << 3 << true
                                    << QStringList{Colours[0], Colours[1], Colours[2], g, Colours[3], Colours[4]}
                                    << 2;
    // Index 5 equals ListCount and appends; 6 would leave a gap and is refused.
    QTest::newRow("at the end") << 5 << true << (QStringList(Colours) << g) << 2;
    QTest::newRow("past the end") << 6 << false << Colours << 2;
    QTest::newRow("negative") << -1 << false << Colours << 2;
  }

  void addItemAtIndex() {
    QFETCH(int, index);
    QFETCH(bool, accepted);
    QFETCH(QStringList, expected);
    QFETCH(int, expectedListIndex);
    Fixture f;
    f.combo->setListIndex(2);
    // The return value and the contents are checked separately, so a refusal that still changed
    // the list would be caught.
    QCOMPARE(f.combo->AddItem(QStringLiteral("Серый"), index), accepted);
    QCOMPARE(entries(*f.combo), expected);
    QCOMPARE(f.combo->ListIndex(), expectedListIndex);
    QCOMPARE(f.combo->Text(), Colours[2]);
  }

  void removeItem_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("expectedListIndex");  // with entry 2 selected before
    // Removing entry 0 moves the selected entry from 2 to 1. Removing the selected entry itself
    // gives -1 rather than passing the selection to a neighbour.
    QTest::newRow("before selected") << 0 << true << 1;
    QTest::newRow("selected") << 2 << true << -1;
    QTest::newRow("after selected") << 4 << true << 2;
    QTest::newRow("past the end") << 5 << false << 2;
    QTest::newRow("negative") << -1 << false << 2;
  }

  void removeItem() {
    QFETCH(int, index);
    QFETCH(bool, accepted);
    QFETCH(int, expectedListIndex);
    Fixture f;
    f.combo->setListIndex(2);
    QStringList expected = Colours;
    // removeAt must not be given an index outside the list, so the expected list changes only in
    // the accepted rows.
    if (accepted)
      expected.removeAt(index);
    QCOMPARE(f.combo->RemoveItem(index), accepted);
    QCOMPARE(entries(*f.combo), expected);
    QCOMPARE(f.combo->ListIndex(), expectedListIndex);
    QCOMPARE(f.combo->Text(), Colours[2]);  // the shown text stays
  }

  void clearKeepsShownText() {
    Fixture f;
    f.combo->setListIndex(3);
    QCOMPARE(f.combo->Text(), QStringLiteral("Синий"));
    f.combo->Clear();
    QCOMPARE(f.combo->ListCount(), 0);
    QCOMPARE(f.combo->ListIndex(), -1);
    QCOMPARE(f.combo->Text(), QStringLiteral("Синий"));
    // A refilled list starts with no choice again.
    f.combo->AddItem(QStringLiteral("COM1"));
    QCOMPARE(f.combo->ListIndex(), -1);
  }

  void listGetAndLet() {
    Fixture f;
    // Chosen before the probe is attached, so that only the mark made by setList is recorded.
    f.combo->setListIndex(1);
    ClickProbe probe;
    probe.attach(f.combo);
    QVERIFY(f.combo->setList(1, QStringLiteral("Изумрудный")));
    QCOMPARE(f.combo->List(1), QStringLiteral("Изумрудный"));
    QCOMPARE(f.combo->Text(), Colours[1]);  // not updated
    // The whole list of marks is compared, which also proves that "Text" was not marked.
    QCOMPARE(probe.changed, QStringList{QStringLiteral("List")});
    // Choosing it afterwards shows the new text.
    f.combo->setListIndex(1);
    // Choosing the index that is already selected copies the entry's text again, so the renamed
    // entry now reaches the field.
    QCOMPARE(f.combo->Text(), QStringLiteral("Изумрудный"));
  }

  void indexesNamingNoEntry_data() {
    QTest::addColumn<int>("index");
    QTest::newRow("-1") << -1;
    // 5 is the number of entries, the first index past the last one.
    QTest::newRow("count") << 5;
    QTest::newRow("far") << 30000;
  }

  void indexesNamingNoEntry() {
    QFETCH(int, index);
    Fixture f;
    QCOMPARE(f.combo->List(index), QString());
    QCOMPARE(f.combo->itemData(index), 0);
    QVERIFY(!f.combo->setList(index, QStringLiteral("x")));
    QVERIFY(!f.combo->RemoveItem(index));
    // Comes last to show that neither the refused setList nor the refused RemoveItem touched an
    // entry.
    QCOMPARE(entries(*f.combo), Colours);
  }

  void itemDataIsZero() {
    Fixture f;
    for (int i = 0; i < f.combo->ListCount(); ++i)
      QCOMPARE(f.combo->itemData(i), 0);
  }

  // --- Layout --------------------------------------------------------------

  void layout_data() {
    // Values are in twips and are turned into pixels by px() and py() when compared. The last
    // three columns follow from the resulting width: the frame is 15 less, the text field 375
    // less, and the arrow starts 285 before the right end.
    QTest::addColumn<int>("givenWidth");  // twips
    QTest::addColumn<int>("givenHeight");
    QTest::addColumn<int>("width");  // what the control makes of it
    QTest::addColumn<int>("frameWidth");
    QTest::addColumn<int>("textWidth");
    QTest::addColumn<int>("arrowLeft");
    // The control widens itself to 500, and its parts are laid out from that: 500 - 15 = 485, 500
    // - 375 = 125, 500 - 285 = 215. The text ends at 60 + 125 = 185, which leaves 30 before the
    // arrow.
    QTest::newRow("300 becomes 500") << 300 << 360 << 500 << 485 << 125 << 215;
    QTest::newRow("500 stays") << 500 << 360 << 500 << 485 << 125 << 215;
    QTest::newRow("1095") << 1095 << 360 << 1095 << 1080 << 720 << 810;
    // The height given makes no difference in either direction: 1000 and 100 both become 360.
    QTest::newRow("1095, height 1000") << 1095 << 1000 << 1095 << 1080 << 720 << 810;
    QTest::newRow("1515, height 100") << 1515 << 100 << 1515 << 1500 << 1140 << 1230;
  }

  void layout() {
    QFETCH(int, givenWidth);
    QFETCH(int, givenHeight);
    QFETCH(int, width);
    QFETCH(int, frameWidth);
    QFETCH(int, textWidth);
    QFETCH(int, arrowLeft);
    Fixture f;
    f.combo->resize(px(givenWidth), py(givenHeight));

    // The resize above is only a request; the control corrects its own size, so the result must
    // already hold when resize() returns on a shown widget.
    QCOMPARE(f.combo->size(), QSize(px(width), py(360)));
    QCOMPARE(f.part<host::Shape>("Shape1")->geometry(), QRect(0, 0, px(frameWidth), py(330)));
    QCOMPARE(f.text1()->geometry(), QRect(px(60), py(30), px(textWidth), py(240)));
    // The arrow box is 15 by 19 pixels while its picture is 15 by 17, which leaves the two rows of
    // plain colour that drawsFrameArrowAndText looks at.
    QCOMPARE(f.pic2()->geometry(), QRect(px(arrowLeft), py(30), px(225), py(285)));
    QCOMPARE(f.combo1()->pos(), QPoint(0, 0));
    QCOMPARE(f.combo1()->width(), px(frameWidth));
    QVERIFY(!f.combo1()->isVisible());
  }

  void partsHaveTheirDesignSettings() {
    Fixture f;
    QVERIFY(!f.text1()->hasFrame());
    QVERIFY(!f.text1()->isReadOnly());
    QCOMPARE(f.combo1()->isEditable(), false);
    QVERIFY(!f.part<QLabel>("Image1")->isVisible());
    QVERIFY(!f.part<QLabel>("Image2")->isVisible());
    // 225 by 255 twips is 15 by 17 pixels, the size of the arrow pictures.
    QCOMPARE(f.part<QLabel>("Image1")->size(), QSize(px(225), py(255)));
    // Entries keep the order they were added in.
    f.combo->AddItem(QStringLiteral("Абрикосовый"));
    // This word would come first in an alphabetical list. Finding it at index 5 shows that the
    // inner list does not sort.
    QCOMPARE(f.combo->List(5), QStringLiteral("Абрикосовый"));
  }

  void drawsFrameArrowAndText() {
    Fixture f;
    f.combo->resize(px(1095), py(360));
    f.combo->setText(QStringLiteral("Синий"));
    const QImage shot = f.combo->grab().toImage();
    const QRgb frame = qRgb(128, 128, 255);
    // The frame is 72 by 22 pixels inside a control 73 by 24, so its last column is 71 and its
    // last row 21. Column 72 is already outside it.
    const int right = px(1080) - 1, bottom = py(330) - 1;
    QCOMPARE(shot.pixel(0, 0) | 0xFF000000u, frame);
    QCOMPARE(shot.pixel(right, bottom) | 0xFF000000u, frame);
    QCOMPARE(shot.pixel(right / 2, bottom) | 0xFF000000u, frame);
    QCOMPARE(shot.pixel(0, bottom / 2) | 0xFF000000u, frame);
    // Outside the frame the control's own window background shows.
    QCOMPARE(shot.pixel(right + 1, 5) | 0xFF000000u, QGuiApplication::palette().color(QPalette::Base).rgb());
    // The arrow: chevron tip at (7, 11) of the picture, the arrow box's own
    // colour in the two rows under the picture.
    const QPoint arrow = f.pic2()->pos();
    QCOMPARE(shot.pixel(arrow + QPoint(7, 11)) | 0xFF000000u, incombo::ChevronColor);
    // The picture covers rows 0 to 16 of the box, so rows 17 and 18 show the box's own colour.
    QCOMPARE(shot.pixel(arrow + QPoint(3, 17)) | 0xFF000000u, qRgb(255, 251, 240));
    QCOMPARE(shot.pixel(arrow + QPoint(12, 18)) | 0xFF000000u, qRgb(255, 251, 240));
    // Some dark text pixels inside the text field.
    const QRect text = f.text1()->geometry();
    // Only counts pixels darker than a mid grey. Exact glyph shapes depend on the installed fonts
    // and on smoothing, but a drawn word always gives more than a handful of them.
    int dark = 0;
    for (int y = text.top(); y <= text.bottom(); ++y)
      for (int x = text.left(); x <= text.right(); ++x)
        dark += qGray(shot.pixel(x, y)) < 100;
    QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
  }

  // --- Pointer and the open list ---------------------------------------------

  void clickOnTextOpensListUnderControlAndGreysText() {
    Fixture f;
    QSignalSpy clicks(f.combo, &InCombo::Click);
    QTest::mouseClick(f.text1(), Qt::LeftButton, {}, QPoint(10, 5));
    // The QTRY_ macros keep processing events until the condition holds or a time limit passes,
    // because the list may appear only after the click has returned.
    QTRY_VERIFY(f.popup()->isVisible());
    QVERIFY(!f.text1()->isEnabled());
    QCOMPARE(clicks.count(), 0);
    const QRect popup = f.popup()->geometry();
    // The list's top left corner must meet the control's bottom left corner in screen coordinates.
    // The control is a pixel wider than its frame, and the list takes the frame's width.
    QCOMPARE(popup.topLeft(), f.combo->mapToGlobal(QPoint(0, f.combo->height())));
    QCOMPARE(popup.width(), f.part<host::Shape>("Shape1")->width());
  }

  void clickOnArrowOpensListWithoutGreying() {
    Fixture f;
    QTest::mouseClick(f.pic2(), Qt::LeftButton, {}, QPoint(7, 8));
    QTRY_VERIFY(f.popup()->isVisible());
    // Only a click on the text greys the field, so opening from the arrow leaves it enabled.
    QVERIFY(f.text1()->isEnabled());
  }

  void clickWhileOpenClosesWithoutReopening_data() {
    QTest::addColumn<QString>("part");
    QTest::newRow("arrow") << QStringLiteral("Pic2");
    QTest::newRow("text") << QStringLiteral("Text1");
  }

  void clickWhileOpenClosesWithoutReopening() {
    QFETCH(QString, part);
    Fixture f;
    QSignalSpy clicks(f.combo, &InCombo::Click);
    QTest::mouseClick(f.pic2(), Qt::LeftButton, {}, QPoint(7, 8));
    QTRY_VERIFY(f.popup()->isVisible());
    // Through the window system, as a real click comes, so that the open
    // list sees it first.
    QWidget* target = f.combo->findChild<QWidget*>(part);
    const QPoint at = target->mapTo(&f.window, QPoint(7, 8));
    QTest::mouseClick(f.window.windowHandle(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(!f.popup()->isVisible());
    // Gives a late reopening time to happen. Without the wait, the check below could pass just
    // before the list came back.
    QTest::qWait(50);
    QVERIFY(!f.popup()->isVisible());
    QCOMPARE(clicks.count(), 0);
  }

  void pressWithoutReleaseOnThePartOpensNothing() {
    Fixture f;
    QTest::mousePress(f.pic2(), Qt::LeftButton, {}, QPoint(7, 8));
    // Row 40 lies below the 19 rows of the arrow box, so the button is let go outside the part it
    // was pressed on. That must not count as a click.
    QTest::mouseRelease(f.pic2(), Qt::LeftButton, {}, QPoint(7, 40));  // dragged off
    QVERIFY(!f.popup()->isVisible());
    QTest::mouseClick(f.text1(), Qt::RightButton, {}, QPoint(10, 5));
    QVERIFY(!f.popup()->isVisible());
    // A right click must not run half of the opening either: greying the text without showing the
    // list would leave the field locked.
    QVERIFY(f.text1()->isEnabled());
  }

  void choosingInOpenList_data() {
    QTest::addColumn<bool>("byKeys");
    QTest::newRow("pointer") << false;
    QTest::newRow("keys") << true;
  }

  void choosingInOpenList() {
    QFETCH(bool, byKeys);
    Fixture f;
    // Starts on entry 0, so three presses of Down end on entry 3, the same one the pointer variant
    // clicks.
    f.combo->setListIndex(0);
    ClickProbe probe;
    probe.attach(f.combo);
    QTest::mouseClick(f.text1(), Qt::LeftButton, {}, QPoint(10, 5));
    QTRY_VERIFY(f.popup()->isVisible());
    QAbstractItemView* view = f.combo1()->view();
    if (byKeys) {
      for (int i = 0; i < 3; ++i)
        QTest::keyClick(view, Qt::Key_Down);
      QTest::keyClick(view, Qt::Key_Return);
    } else {
      // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
      // view around it.
      const QRect item = view->visualRect(view->model()->index(3, 0));
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    }
    QTRY_VERIFY(!f.popup()->isVisible());
    QVERIFY(!f.combo1()->isVisible());  // only ever seen open
    // One choice must give exactly one event, though closing the list and changing the current
    // entry both pass through the control.
    QCOMPARE(probe.clicks, 1);
    QCOMPARE(probe.text, Colours[3]);
    QCOMPARE(probe.listIndex, 3);
    QCOMPARE(f.combo->Text(), Colours[3]);
    QVERIFY(f.text1()->isEnabled());
  }

  void closingWithoutChoice_data() {
    QTest::addColumn<bool>("overGreyedText");
    QTest::newRow("then pointer over the margin") << false;
    QTest::newRow("then pointer over the greyed text") << true;
  }

  void closingWithoutChoice() {
    QFETCH(bool, overGreyedText);
    Fixture f;
    f.combo->setListIndex(1);
    QSignalSpy clicks(f.combo, &InCombo::Click);
    QTest::mouseClick(f.text1(), Qt::LeftButton, {}, QPoint(10, 5));
    QTRY_VERIFY(f.popup()->isVisible());
    QTest::keyClick(f.combo1()->view(), Qt::Key_Escape);
    QTRY_VERIFY(!f.popup()->isVisible());
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(f.combo->Text(), Colours[1]);
    QCOMPARE(f.combo->ListIndex(), 1);
    QVERIFY(!f.text1()->isEnabled());  // greyed until the pointer comes by

    // The margin point is on the control's last row, 23. The frame ends at row 21, so the pointer
    // meets the surface itself and none of its parts. In the other variant the pointer is over the
    // field while it is still disabled, and that must wake it too.
    if (overGreyedText)
      QTest::mouseMove(f.text1(), QPoint(12, 6));
    else
      QTest::mouseMove(f.combo, QPoint(1, f.combo->height() - 1));
    QTRY_VERIFY(f.text1()->isEnabled());
    QCOMPARE(clicks.count(), 0);
  }

  void greyingDoesNotHandTheFocusOn_data() {
    QTest::addColumn<bool>("choose");
    QTest::newRow("closed without choice, pointer comes by") << false;
    QTest::newRow("entry chosen") << true;
  }

  void greyingDoesNotHandTheFocusOn() {
    QFETCH(bool, choose);
    Fixture f;
    // When the widget with the focus is disabled, Qt passes the focus to the next one in the tab
    // order. This button is that next one, so it shows whether greying the text lets the focus
    // slip away.
    auto* next = new QPushButton(QStringLiteral("Отправить"), &f.window);
    next->move(10, 200);
    next->show();
    QWidget::setTabOrder(f.combo, next);
    f.window.activateWindow();
    f.text1()->setFocus();
    // Asks the window rather than QApplication: the window remembers its focus widget even when it
    // is not the active one.
    QCOMPARE(f.window.focusWidget(), f.text1());

    QTest::mouseClick(f.text1(), Qt::LeftButton, {}, QPoint(10, 5));
    QTRY_VERIFY(f.popup()->isVisible());
    QVERIFY(!f.text1()->isEnabled());
    QVERIFY(f.window.focusWidget() != next);  // a key now must not press it
    if (choose) {
      QTest::keyClick(f.combo1()->view(), Qt::Key_Down);
      QTest::keyClick(f.combo1()->view(), Qt::Key_Return);
      QTRY_VERIFY(!f.popup()->isVisible());
    } else {
      QTest::keyClick(f.combo1()->view(), Qt::Key_Escape);
      QTRY_VERIFY(!f.popup()->isVisible());
      QVERIFY(f.window.focusWidget() != next);
      QTest::mouseMove(f.combo, QPoint(1, f.combo->height() - 1));
    }
    QTRY_VERIFY(f.text1()->isEnabled());
    // The field gets its focus back once it is enabled, so the user can go on typing where the
    // click was made.
    QCOMPARE(f.window.focusWidget(), f.text1());
  }

  // A window orders its controls with setTabOrder; the pick list must take
  // the place it is given, in both directions, and hand the focus to its text.
  void takesItsPlaceInATabOrder() {
    QWidget window;
    auto* edit = new QLineEdit(&window);
    // By creation order alone this control would come before the other one. Only the setTabOrder
    // calls below can give the expected sequence.
    auto* second = new InCombo(&window);  // made before the one that comes first
    auto* first = new InCombo(&window);
    second->move(0, 60);
    first->move(0, 30);
    QWidget::setTabOrder(edit, first);
    QWidget::setTabOrder(first, second);
    window.show();
    // QApplication::focusWidget() is null while no window is active, and the key clicks below are
    // sent to that widget.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    const QLineEdit* firstText = first->findChild<QLineEdit*>(QStringLiteral("Text1"));
    const QLineEdit* secondText = second->findChild<QLineEdit*>(QStringLiteral("Text1"));
    // Starting from the line edit, three Tabs visit both lists and return to the start. The stops
    // are the inner text fields, not the controls around them.
    const QList<const QWidget*> forward = {firstText, secondText, edit};
    for (const QWidget* expected : forward) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), expected);
    }
    const QList<const QWidget*> backward = {secondText, firstText, edit};
    for (const QWidget* expected : backward) {
      // Backtab is the key Qt reports for Shift+Tab.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      QCOMPARE(QApplication::focusWidget(), expected);
    }
  }

  void hoverPicture() {
    Fixture f;
    // QImage's comparison also fails when the formats differ, so both sides are brought to RGB32.
    const QImage normal = incombo::NormalArrowImage().convertToFormat(QImage::Format_RGB32);
    const QImage hover = incombo::HoverArrowImage().convertToFormat(QImage::Format_RGB32);
    // Reads the label's pixmap anew on every call, so the QTRY_ checks see it change.
    auto shown = [&] { return f.pic2()->pixmap().toImage().convertToFormat(QImage::Format_RGB32); };
    QCOMPARE(shown(), normal);

    QTest::mouseMove(f.pic2(), QPoint(7, 8));
    QTRY_COMPARE(shown(), hover);
    // Looks at what is painted, not only at the pixmap held: the corner must be the hover frame's
    // colour.
    QCOMPARE(pixelAt(f.pic2(), QPoint(0, 0)), qRgb(0xAB, 0xC1, 0xF4));

    // Straight off the control from the arrow: the hover look stays.
    QTest::mouseMove(&f.window, QPoint(300, 250));
    QCOMPARE(shown(), hover);
    // Over the enabled text it stays too; only the surface restores it.
    QTest::mouseMove(f.text1(), QPoint(12, 6));
    QCOMPARE(shown(), hover);
    QTest::mouseMove(f.combo, QPoint(1, f.combo->height() - 1));
    QTRY_COMPARE(shown(), normal);
  }

  void openListShowsFewEntriesAroundTheChoice() {
    Fixture f(false);
    for (int i = 0; i <= 1200; ++i)
      f.combo->AddItem(QString::number(i));
    f.combo->setListIndex(50);
    QTest::mouseClick(f.pic2(), Qt::LeftButton, {}, QPoint(7, 8));
    QTRY_VERIFY(f.popup()->isVisible());
    QAbstractItemView* view = f.combo1()->view();
    // 1201 rows would be many times higher than 300 pixels, so this shows that the list limits the
    // rows it displays.
    QVERIFY2(f.popup()->height() < 300, qPrintable(QString::number(f.popup()->height())));
    // Intersecting is enough: the chosen row may be partly cut off, but the list must have
    // scrolled to it.
    QVERIFY(view->viewport()->rect().intersects(view->visualRect(view->model()->index(50, 0))));
    QCOMPARE(f.popup()->geometry().top(), f.combo->mapToGlobal(QPoint(0, f.combo->height())).y());
  }

  void openListScrollsWithABarWhenEntriesDoNotFit_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("bar");
    // The styles lay out a combo box's popup differently, so the scroll bar is checked under two
    // of them. Five entries fit without scrolling and must show no bar.
    for (const char* style : {"fusion", "windows"}) {
      QTest::addRow("%s, places 0..1200", style) << QString::fromLatin1(style) << 1201 << true;
      QTest::addRow("%s, brightness 1..250", style) << QString::fromLatin1(style) << 250 << true;
      QTest::addRow("%s, five entries", style) << QString::fromLatin1(style) << 5 << false;
    }
  }

  void openListScrollsWithABarWhenEntriesDoNotFit() {
    QFETCH(QString, style);
    QFETCH(int, entries);
    QFETCH(bool, bar);
    // setStyle takes ownership of the new style and deletes the old one, so the old style is
    // remembered by name and created again later.
    const QString before = QApplication::style()->name();
    QApplication::setStyle(QStyleFactory::create(style));
    Fixture f(false);
    for (int i = 0; i < entries; ++i)
      f.combo->AddItem(QString::number(i));
    // The middle entry, 600 of 1201, is far from both ends, so opening has to scroll to it.
    f.combo->setListIndex(entries / 2);
    QTest::mouseClick(f.pic2(), Qt::LeftButton, {}, QPoint(7, 8));
    QTRY_VERIFY(f.popup()->isVisible());
    const QAbstractItemView* view = f.combo1()->view();
    const QScrollBar* scroll = view->verticalScrollBar();
    QCOMPARE(scroll->isVisible(), bar);
    if (bar) {
      // The bar's range reaches every entry, one row or one pixel a step.
      const int whole = view->verticalScrollMode() == QAbstractItemView::ScrollPerItem
                            ? entries
                            : entries * view->visualRect(view->model()->index(0, 0)).height();
      // A scroll bar's maximum is the total less one page. With 250 entries, one row a step and 10
      // rows on a page it would be 240, and 240 + 10 gives the total again. A smaller sum would
      // mean entries that cannot be reached.
      QCOMPARE(scroll->maximum() + scroll->pageStep(), whole);
      QVERIFY(view->viewport()->rect().intersects(view->visualRect(view->model()->index(entries / 2, 0))));
    }
    QApplication::setStyle(QStyleFactory::create(before));
  }

  void tallLettersStayInsideTheirRow_data() {
    QTest::addColumn<QString>("text");
    // These words reach high or low: Й and Ё carry marks above the capitals, and у, р and ф go
    // below the baseline.
    for (const char* t : {"Синий", "Голубой", "Зелёный", "Фиолетовый", "ЙЁ"})
      QTest::newRow(t) << QString::fromUtf8(t);
  }

  void tallLettersStayInsideTheirRow() {
    QFETCH(QString, text);
    Fixture f(false);
    auto* elsewhere = new QLineEdit(&f.window);  // keeps the field's cursor out of the picture
    elsewhere->move(0, 250);
    elsewhere->show();
    elsewhere->setFocus();
    f.combo->AddItem(QStringLiteral("1"));
    f.combo->AddItem(text);
    f.combo->AddItem(QStringLiteral("2"));
    // Sets the field's text without selecting an entry, so no row of the open list is highlighted
    // and the left edge is plain background for inkRows.
    f.combo->setText(text);

    // The field: every pixel row of the text's ink shows. Its height is the
    // layout's (16 px at 96 dpi), and the ink of the tallest letters in bold
    // Tahoma, a whole breve above Й and the tail of у below, is 16 px as
    // well, so the ink may reach its first and last rows.
    const QImage field = f.text1()->grab().toImage();
    const auto [fieldTop, fieldBottom] = inkRows(field);
    // Compares with the same text and font drawn with room to spare. Clipped letters would lose
    // rows and give a smaller number here.
    QCOMPARE(fieldBottom - fieldTop + 1, fullInkHeight(text, f.text1()->font()));
    // Rules out a field without ink, for which inkRows returns -1.
    QVERIFY(fieldTop >= 0);

    // The open list's row, with nothing selected.
    QTest::mouseClick(f.pic2(), Qt::LeftButton, {}, QPoint(7, 8));
    QTRY_VERIFY(f.popup()->isVisible());
    QAbstractItemView* view = f.combo1()->view();
    const QRect row = view->visualRect(view->model()->index(1, 0));
    const QImage rowImage = view->viewport()->grab(row).toImage();
    const auto [rowTop, rowBottom] = inkRows(rowImage);
    QCOMPARE(rowBottom - rowTop + 1, fullInkHeight(text, view->font()));
    // The row in the list must keep at least one empty line above and below the ink, a stricter
    // rule than for the field, whose ink may touch its edges.
    QVERIFY(rowTop > 0);
    QVERIFY(rowBottom < rowImage.height() - 1);
  }

  // The chosen entry of the open list is drawn highlighted, and its text
  // must show on whatever highlight the style draws: some draw their own
  // (a pale blue under a Windows theme) with the palette's highlighted-text
  // colour, and systems report palettes whose two colours clash.
  void highlightedEntryIsReadable_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("chosen");
    QStringList places;
    for (int i = 0; i <= 1200; ++i)
      places << QString::number(i);
    // Copies the application's palette and replaces just the two highlight colours, so the rest of
    // the control is drawn as usual.
    const auto clashing = [](QColor highlight, QColor text) {
      QPalette p = QApplication::palette();
      p.setColor(QPalette::Highlight, highlight);
      p.setColor(QPalette::HighlightedText, text);
      return p;
    };
    const struct {
      const char* name;
      QPalette palette;
    } palettes[] = {
        {"own palette", QPalette()},
        // The system colours Windows 10 and Wine report for a highlight.
        {"Windows' white on #0078D7", clashing(QColor(0x00, 0x78, 0xD7), Qt::white)},
        {"Wine's white on #3399FF", clashing(QColor(0x33, 0x99, 0xFF), Qt::white)},
        {"white on pale blue", clashing(QColor(0xBE, 0xDE, 0xFD), QColor(0xFC, 0xFC, 0xFC))},
        {"white on light grey", clashing(QColor(0xD9, 0xD9, 0xD9), Qt::white)},
        {"black on dark blue", clashing(QColor(0x00, 0x00, 0x80), Qt::black)},
    };
    const QStringList available = QStyleFactory::keys();
    for (const char* style : {"fusion", "windows", "windowsvista"}) {
      if (!available.contains(QString::fromLatin1(style), Qt::CaseInsensitive))
        continue;  // windowsvista comes with Windows builds only
      for (const auto& p : palettes) {
        // The long list is opened with entry 50 chosen, which tests a row the list scrolled to;
        // the short one uses entry 1 and needs no scrolling.
        QTest::addRow("%s, %s, places", style, p.name) << QString::fromLatin1(style) << p.palette << places << 50;
        QTest::addRow("%s, %s, colours", style, p.name) << QString::fromLatin1(style) << p.palette << Colours << 1;
      }
    }
  }

  void highlightedEntryIsReadable() {
    QFETCH(QString, style);
    QFETCH(QPalette, palette);
    QFETCH(QStringList, entries);
    QFETCH(int, chosen);
    // The Windows theme draws through the windows platform's own windows;
    // on the offscreen one it draws no highlight at all. The Wine suite
    // runs these rows again on a virtual display.
    if (style == QLatin1String("windowsvista") && QGuiApplication::platformName() == QLatin1String("offscreen"))
      QSKIP("the Windows theme draws on the windows platform only");
    const QString styleBefore = QApplication::style()->name();
    const QPalette paletteBefore = QApplication::palette();
    QApplication::setStyle(QStyleFactory::create(style));
    // A default-made palette has no colour set explicitly, so its mask is 0 and the application's
    // own palette stays. The clashing ones have two colours set and are applied.
    if (palette.resolveMask() != 0)
      QApplication::setPalette(palette);
    // Runs on every way out, including the early return of a failed check, so the style and
    // palette do not leak into later tests. It is declared before the fixture and therefore runs
    // after the fixture's window is gone.
    const auto restore = qScopeGuard([&] {
      QApplication::setPalette(paletteBefore);
      QApplication::setStyle(QStyleFactory::create(styleBefore));
    });

    Fixture f(false);
    for (const QString& e : entries)
      f.combo->AddItem(e);
    f.combo->setListIndex(chosen);
    QTest::mouseClick(f.pic2(), Qt::LeftButton, {}, QPoint(7, 8));
    QTRY_VERIFY(f.popup()->isVisible());
    QAbstractItemView* view = f.combo1()->view();
    const QModelIndex index = view->model()->index(chosen, 0);
    // Settles first that the row is selected in the model, so a failure further down concerns the
    // drawing only.
    QVERIFY(view->selectionModel()->isSelected(index));
    const auto rowInk = [view](int row) {
      return measureRow(view->viewport()->grab(view->visualRect(view->model()->index(row, 0))).toImage());
    };
    // The row is drawn highlighted, unlike the list's own background. On
    // the windows platform the open list can show a moment before its
    // view draws the choice: wait for that.
    const int plain = chosen == 0 ? 1 : chosen - 1;
    // The neighbour used for comparison is the row above, 49 for entry 50, or row 1 when entry 0
    // is chosen. Its background is the list's own.
    QTRY_VERIFY(rowInk(chosen).background != rowInk(plain).background);
    const RowInk ink = rowInk(chosen);
    // The limit is 3 to 1. White on #0078D7 reaches about 4.5 and would pass as it is, while the
    // near-white on pale blue gives about 1.4, so there the list must draw with other colours than
    // the palette's pair.
    QVERIFY2(ink.contrast >= 3.0, qPrintable(QStringLiteral("text at %1 : 1 on #%2")
                                                 .arg(ink.contrast, 0, 'f', 2)
                                                 .arg(ink.background & 0xFFFFFF, 6, 16, QLatin1Char('0'))));
  }

  void returnWithNoCurrentRowPicksNothing() {
    Fixture f;  // filled, nothing chosen
    QSignalSpy clicks(f.combo, &InCombo::Click);
    QTest::mouseClick(f.pic2(), Qt::LeftButton, {}, QPoint(7, 8));
    QTRY_VERIFY(f.popup()->isVisible());
    // The list has just opened and nobody has moved in it, so Return has no row to take. It must
    // close the list without selecting one.
    QTest::keyClick(f.combo1()->view(), Qt::Key_Return);
    QTRY_VERIFY(!f.popup()->isVisible());
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(f.combo->ListIndex(), -1);
    QCOMPARE(f.combo->Text(), QString());
    // A row reached with the keys is a choice again.
    QTest::mouseClick(f.pic2(), Qt::LeftButton, {}, QPoint(7, 8));
    QTRY_VERIFY(f.popup()->isVisible());
    QTest::keyClick(f.combo1()->view(), Qt::Key_Down);
    QTest::keyClick(f.combo1()->view(), Qt::Key_Return);
    QTRY_VERIFY(!f.popup()->isVisible());
    QCOMPARE(clicks.count(), 1);
    // Which row Down reaches is left open. What counts is that it is a real entry and that the
    // field shows that entry's text.
    QVERIFY(f.combo->ListIndex() >= 0);
    QCOMPARE(f.combo->Text(), Colours[f.combo->ListIndex()]);
  }

  void openListFlipsAboveAtScreenBottom() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    // The window's top is 60 pixels above the bottom of the usable screen, so the five entries
    // have no room under the control.
    window.setGeometry(screen.left(), screen.bottom() - 60, 300, 50);
    auto* combo = new InCombo(&window);
    for (const QString& c : Colours)
      combo->AddItem(c);
    combo->move(10, 10);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(combo->findChild<QLabel*>("Pic2"), Qt::LeftButton, {}, QPoint(7, 8));
    QWidget* popup = combo->findChild<QComboBox*>("Combo1")->view()->window();
    QTRY_VERIFY(popup->isVisible());
    // QRect::bottom() is the last row inside the rectangle, so one more gives the edge that must
    // touch the control's top.
    QCOMPARE(popup->geometry().bottom() + 1, combo->mapToGlobal(QPoint(0, 0)).y());
  }

  // With no entries there is nothing to choose, so a click on the arrow must not show an empty
  // popup.
  void emptyListOpensNothing() {
    Fixture f(false);
    QTest::mouseClick(f.pic2(), Qt::LeftButton, {}, QPoint(7, 8));
    QVERIFY(!f.popup()->isVisible());
  }

  // --- Keys on the list --------------------------------------------------------

  void shiftKeysOnTheList_data() {
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("expectedIndex");
    QTest::addColumn<int>("expectedClicks");
    // Closed: the list itself acts on Down and End by choosing.
    QTest::newRow("closed, Down") << false << int(Qt::Key_Down) << false << 2 << 1;
    QTest::newRow("closed, Shift+Down") << false << int(Qt::Key_Down) << true << 1 << 0;
    QTest::newRow("closed, Shift+End") << false << int(Qt::Key_End) << true << 1 << 0;
    // Open: Down moves the highlight, Return chooses it.
    QTest::newRow("open, Down") << true << int(Qt::Key_Down) << false << 2 << 1;
    // With Shift held the key is swallowed and the highlight stays on entry 1. The Return that
    // follows chooses entry 1 again, hence one Click with an unchanged index. The closed rows send
    // no Return and so expect none.
    QTest::newRow("open, Shift+Down") << true << int(Qt::Key_Down) << true << 1 << 1;
    QTest::newRow("open, Shift+End") << true << int(Qt::Key_End) << true << 1 << 1;
  }

  void shiftKeysOnTheList() {
    QFETCH(bool, open);
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(int, expectedIndex);
    QFETCH(int, expectedClicks);
    Fixture f;
    f.combo->setListIndex(1);
    QSignalSpy clicks(f.combo, &InCombo::Click);
    const Qt::KeyboardModifiers mods = shift ? Qt::ShiftModifier : Qt::NoModifier;
    if (open) {
      QTest::mouseClick(f.pic2(), Qt::LeftButton, {}, QPoint(7, 8));
      QTRY_VERIFY(f.popup()->isVisible());
      QTest::keyClick(f.combo1()->view(), Qt::Key(key), mods);
      QTest::keyClick(f.combo1()->view(), Qt::Key_Return);
      QTRY_VERIFY(!f.popup()->isVisible());
    } else {
      // The closed list is never visible, so the key is sent to the inner combo box directly.
      QTest::keyClick(f.combo1(), Qt::Key(key), mods);
    }
    QCOMPARE(f.combo->ListIndex(), expectedIndex);
    QCOMPARE(f.combo->Text(), Colours[expectedIndex]);
    QCOMPARE(clicks.count(), expectedClicks);
  }

  // --- Fonts and persistence ------------------------------------------------------

  void designFonts() {
    Fixture f;
    const host::FontRef font = f.combo->Font();
    QVERIFY(font);
    // Compares the fonts by value, through the references. fontChangesTheTextFieldOnly compares
    // the references themselves, because there the same object must come back.
    QCOMPARE(*font, *host::NewFont(QStringLiteral("Tahoma"), 9.75, true, false, 204));
    QCOMPARE(f.text1()->font().pointSizeF(), 9.75);
    QVERIFY(f.text1()->font().bold());
    // The list's own font is what its open popup shows.
    QTest::mouseClick(f.pic2(), Qt::LeftButton, {}, QPoint(7, 8));
    QTRY_VERIFY(f.popup()->isVisible());
    QCOMPARE(f.combo1()->view()->font().family(), f.text1()->font().family());
    QCOMPARE(f.combo1()->view()->font().pointSizeF(), 9.75);
    QVERIFY(f.combo1()->view()->font().bold());
  }

  void fontChangesTheTextFieldOnly() {
    Fixture f;
    QSignalSpy changed(f.combo, &host::UserControl::propertyChanged);
    const host::FontRef arial = host::NewFont(QStringLiteral("Arial"), 12, false, true);
    f.combo->setFont(arial);
    QCOMPARE(f.combo->Font(), arial);  // the very object assigned
    QCOMPARE(f.text1()->font().pointSizeF(), 12.0);
    QVERIFY(f.text1()->font().italic());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("Font"));
    // The open list keeps Tahoma 9.75 pt bold.
    QTest::mouseClick(f.pic2(), Qt::LeftButton, {}, QPoint(7, 8));
    QTRY_VERIFY(f.popup()->isVisible());
    const QFont listFont = f.combo1()->view()->font();
    QCOMPARE(listFont.pointSizeF(), 9.75);
    QVERIFY(listFont.bold());
    QVERIFY(!listFont.italic());
    // No font at all is no font change.
    f.combo->setFont(host::FontRef());
    // The null font must leave the last one in place, so Font() gives a usable font afterwards.
    QCOMPARE(f.combo->Font(), arial);
  }

  void persistenceRoundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ambientFont");
    // The names expected in the bag. A property equal to its default is left out, the defaults
    // being an empty text and the ambient font.
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("Cyrillic text, own font")
        << QStringLiteral("Синий — «ёЁ»") << false << QStringList{"Font", "Text"};
    QTest::newRow("empty text, own font") << QString() << false << QStringList{"Font"};
    QTest::newRow("text, ambient font") << QStringLiteral("Зелёный") << true << QStringList{"Text"};
    QTest::newRow("all defaults") << QString() << true << QStringList();
  }

  void persistenceRoundTrip() {
    QFETCH(QString, text);
    QFETCH(bool, ambientFont);
    QFETCH(QStringList, stored);
    host::AmbientProperties ambient;
    // The ambient font is the default against which Font is stored, so both controls get the same
    // one; with another, the font left out on saving would load as a different font.
    ambient.setFont(host::NewFont(QStringLiteral("MS Sans Serif"), 8.25));
    InCombo original;
    original.setAmbient(&ambient);
    // A separate font object with the ambient font's values. Leaving "Font" out of the bag
    // therefore has to rest on comparing values, not objects.
    original.setFont(ambientFont ? host::NewFont(QStringLiteral("MS Sans Serif"), 8.25)
                                 : host::NewFont(QStringLiteral("Tahoma"), 9.75, true, false, 204));
    original.setText(text);

    host::WindowDefinition definition;
    host::PropertyBag bag;
    original.WriteProperties(bag);
    QCOMPARE(bag.names(), stored);
    definition.setBag(QStringLiteral("InCombo1"), bag);
    // Goes through the JSON form and back, so the test also covers the Cyrillic letters and
    // quotation marks in the stored text.
    const host::WindowDefinition reread = host::WindowDefinition::fromJson(definition.toJson());

    InCombo loaded;
    loaded.setAmbient(&ambient);
    // A text that must vanish. In the rows with an empty text nothing is stored for it, and
    // loading has to put the default in its place.
    loaded.setText(QStringLiteral("before loading"));
    QSignalSpy clicks(&loaded, &InCombo::Click);
    loaded.ReadProperties(reread.bag(QStringLiteral("InCombo1")));
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(loaded.Text(), text);
    QCOMPARE(*loaded.Font(), *original.Font());
    QCOMPARE(loaded.findChild<QLineEdit*>("Text1")->font().family(),
             original.findChild<QLineEdit*>("Text1")->font().family());
  }

  void loadingSkipsItemsThatCannotBeRead() {
    host::AmbientProperties ambient;
    ambient.setFont(host::NewFont(QStringLiteral("MS Sans Serif"), 8.25));
    const host::FontRef courier = host::NewFont(QStringLiteral("Courier New"), 10);

    {  // a font that is no font: the font stays, the text still loads
      InCombo c;
      c.setAmbient(&ambient);
      // Keeps the reference, so the check below demands the same object and not merely an equal
      // font.
      const host::FontRef before = c.Font();
      host::PropertyBag bag;
      // A plain string under "Font", even one that names a font, is not a font value and must be
      // skipped without stopping the rest of the loading.
      bag.WriteProperty(QStringLiteral("Font"), QStringLiteral("Arial"));
      bag.WriteProperty(QStringLiteral("Text"), QStringLiteral("Жёлтый"));
      c.ReadProperties(bag);
      QCOMPARE(c.Font(), before);
      QCOMPARE(c.Text(), QStringLiteral("Жёлтый"));
    }
    {  // a text that is no text: the text stays, the font still loads
      InCombo c;
      c.setAmbient(&ambient);
      c.setText(QStringLiteral("прежний"));
      host::PropertyBag bag;
      // The same font value is stored under both names: it is valid for "Font" and unusable for
      // "Text". The field keeps its earlier text here, whereas a missing "Text" item would empty
      // it.
      bag.WriteProperty(QStringLiteral("Font"), host::FontValue(courier));
      bag.WriteProperty(QStringLiteral("Text"), host::FontValue(courier));
      c.ReadProperties(bag);
      QCOMPARE(*c.Font(), *courier);
      QCOMPARE(c.Text(), QStringLiteral("прежний"));
    }
    {  // nothing stored: the ambient font and an empty text
      InCombo c;
      c.setAmbient(&ambient);
      c.setText(QStringLiteral("прежний"));
      c.ReadProperties(host::PropertyBag());
      // With nothing stored the ambient font replaces the design font, as it is the default for
      // this property.
      QCOMPARE(*c.Font(), *ambient.Font());
      QCOMPARE(c.Text(), QString());
    }
    {  // not placed in a window: no ambient font, the design font stays
      // No setAmbient call here, so there is no ambient font to fall back on and loading must cope
      // with that.
      InCombo c;
      c.ReadProperties(host::PropertyBag());
      QCOMPARE(c.Font()->Name, QStringLiteral("Tahoma"));
      QVERIFY(c.Font()->Bold);
    }
  }
};

// The controls are widgets, so this macro's QApplication is needed; the one used for the arrow
// pictures makes only a core application.
QTEST_MAIN(tst_InCombo)
#include "tst_incombo.moc"
