// The board window: the dot matrix shows the number right-aligned in the
// frame's colour at its brightness, one face per address in address order.
#include <QApplication>
#include <QTest>

#include "cli/BoardWindow.h"
#include "host/widgets/CaptionWidth.h"
#include "cli/FrameFinder.h"
#include "cli/LedFace.h"

using namespace board;

namespace {

// Returns whatever DecodeFrame finds, with no check here, so tests can also pass on a frame that
// is invalid.
FoundFrame frameOf(const char* spaced) {
  return DecodeFrame(QByteArray::fromHex(QByteArray(spaced).replace(' ', "")));
}

// Column of the first dot of digit i (0..3) of the four places.
int digitColumn(int i) { return 2 + 6 * i; }

// Reads the drawn picture and not DotLit, so it covers the painting as well as the digit shapes.
QColor dot(const LedFace& face, int column, int row) {
  return face.surface().pixelColor(LedFace::DotCentre(column, row));
}

}  // namespace

// Checks three layers in turn: the dot pattern by itself, the colours painted on one face, and the
// layout of faces in a window. The last two need real widgets.
class TestBoardWindow : public QObject {
  Q_OBJECT
 private slots:
  void digitsAreRightAligned_data() {
    QTest::addColumn<int>("places");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("lit");
    // "1" has its stem in the middle column on every row.
    QTest::newRow("1 in the last place") << 1 << digitColumn(3) + 2 << 5 << true;
    // No leading zeros are shown: column 4, where a 1 in the first place would have its stem,
    // stays dark.
    QTest::newRow("nothing in the first place for 1") << 1 << digitColumn(0) + 2 << 5 << false;
    QTest::newRow("1200 starts in the first place") << 1200 << digitColumn(0) + 2 << 5 << true;
    // The pair of rows for 0 tells a ring from a blank and from a filled block: its left edge at
    // column 20 is lit, its inside at column 22 is not.
    QTest::newRow("0 is a ring, not empty") << 0 << digitColumn(3) << 5 << true;
    QTest::newRow("0 is hollow") << 0 << digitColumn(3) + 2 << 3 << false;
    // The third digit starts at column 14 and the fourth at 20, so column 19 lies between them.
    QTest::newRow("gap between digits") << 888 << digitColumn(2) + 5 << 5 << false;
    QTest::newRow("margin") << 888 << 0 << 0 << false;
    QTest::newRow("8 top bar") << 8 << digitColumn(3) + 1 << 2 << true;
  }
  void digitsAreRightAligned() {
    QFETCH(int, places);
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(bool, lit);
    QCOMPARE(LedFace::DotLit(places, column, row), lit);
  }

  void litDotsTakeTheFrameColourAndBrightness_data() {
    QTest::addColumn<int>("colour");
    QTest::addColumn<bool>("red");
    QTest::addColumn<bool>("green");
    QTest::addColumn<bool>("blue");
    // The colour numbers add up from red 1, green 2 and blue 4: purple is 5, which is 1 + 4, and
    // so lights red and blue.
    QTest::newRow("red") << 1 << true << false << false;
    QTest::newRow("green") << 2 << false << true << false;
    QTest::newRow("yellow") << 3 << true << true << false;
    QTest::newRow("blue") << 4 << false << false << true;
    QTest::newRow("purple") << 5 << true << false << true;
    QTest::newRow("light blue") << 6 << false << true << true;
    QTest::newRow("white") << 7 << true << true << true;
  }
  void litDotsTakeTheFrameColourAndBrightness() {
    QFETCH(int, colour);
    QFETCH(bool, red);
    QFETCH(bool, green);
    QFETCH(bool, blue);
    LedFace face(0xD0);
    face.setFrame(colour, 1, 250);
    // With places 1 this is the stem in the last place, column 22, so the dot is lit.
    const QColor bright = dot(face, digitColumn(3) + 2, 5);
    // The thresholds test which channels are on, not an exact shade, so the palette can shift a
    // little.
    QCOMPARE(bright.red() > 150, red);
    QCOMPARE(bright.green() > 150, green);
    QCOMPARE(bright.blue() > 150, blue);
    // An unlit dot in the empty first place may be dark grey and need not be black.
    const QColor dark = dot(face, digitColumn(0) + 2, 5);
    QVERIFY(dark.red() < 60 && dark.green() < 60 && dark.blue() < 60);

    // 1 is the lowest brightness a frame can carry. The brightest channel is compared, so one
    // check serves every colour.
    face.setFrame(colour, 1, 1);
    const QColor dim = dot(face, digitColumn(3) + 2, 5);
    QVERIFY(qMax(dim.red(), qMax(dim.green(), dim.blue())) <
            qMax(bright.red(), qMax(bright.green(), bright.blue())));
    QVERIFY(qMax(dim.red(), qMax(dim.green(), dim.blue())) > 50);  // still visible
  }

  // A window manager shows the whole caption, with one face or with all,
  // and the caption's row adds no height under the faces.
  void theWindowHoldsItsCaption() {
    BoardWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int needed = host::WidthForCaption(window.windowTitle());
    QVERIFY2(window.width() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(window.width()).arg(needed)));
    // The width is checked again after this, since fitting the window to a single face could make
    // it narrower than its caption.
    window.showFrame(frameOf("FF D0 02 00 32 00 FA FD"));
    QApplication::processEvents();
    QVERIFY(window.width() >= needed);
    const LedFace* face = window.face(0xD0);
    // QRect::bottom() is the last row inside the face, y + height - 1, so one more is taken off to
    // count the rows below it.
    QCOMPARE(window.height() - face->geometry().bottom() - 1, 12);  // the margin alone
  }

  void oneFacePerAddressInAddressOrder() {
    BoardWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // D3 comes before D0 on purpose, so order of arrival and order of address differ. Its second
    // frame must update the face it has, which ends at 7 and not 1200.
    window.showFrame(frameOf("FF D3 07 04 B0 00 0A FD"));
    window.showFrame(frameOf("FF D0 02 00 32 00 FA FD"));
    window.showFrame(frameOf("FF D3 01 00 07 00 FA FD"));
    window.showFrame(frameOf("FF DA 02 00 32 00 FA FD"));  // invalid: no face
    QCOMPARE(window.faceCount(), 2);
    // Lets the layout settle before positions are read; without it the geometry could be from
    // before the new faces.
    QApplication::processEvents();
    QVERIFY(window.face(0xD0)->geometry().x() < window.face(0xD3)->geometry().x());
    QCOMPARE(window.face(0xD3)->places(), 7);
    QCOMPARE(window.face(0xD0)->places(), 50);

    // Three faces to a row: the fourth address starts the next one.
    window.showFrame(frameOf("FF D1 01 00 07 00 FA FD"));
    // With D0 to D3 all present, D3 has to move from beside D0 to the row below, at the same x as
    // D0.
    window.showFrame(frameOf("FF D2 01 00 07 00 FA FD"));
    QApplication::processEvents();
    QCOMPARE(window.face(0xD1)->geometry().y(), window.face(0xD0)->geometry().y());
    QVERIFY(window.face(0xD3)->geometry().y() > window.face(0xD0)->geometry().y());
    QCOMPARE(window.face(0xD3)->geometry().x(), window.face(0xD0)->geometry().x());
  }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestBoardWindow)
#include "tst_boardwindow.moc"
