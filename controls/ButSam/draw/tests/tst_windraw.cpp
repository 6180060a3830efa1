// The focus frame, prefix text drawing and the rounding rules.
#include <QtTest>

#include "controls/ButSam/draw/WinDraw.h"
#include "controls/ButSam/draw/tests/Pixels.h"

using namespace butsam;

// Qt Test runs the private slots in the order they are declared. A slot named X_data fills a table
// first, and X then runs once per row, fetching its columns with QFETCH. The text tests look at a
// caption from two sides, the numbers LayoutStateText returns and the pixels DrawStateA leaves, so
// a change to one that the other does not follow makes them fail.
class tst_WinDraw : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();

  void focusRectDrawnTwiceLeavesTheImageAsBefore_data();
  void focusRectDrawnTwiceLeavesTheImageAsBefore();
  void focusRectInvertsEveryOtherPixelOfTheFrame();

  void prefixTextIsTakenApart_data();
  void prefixTextIsTakenApart();
  void prefixTextDrawsLikeItsPlainText_data();
  void prefixTextDrawsLikeItsPlainText();
  void underlineLiesUnderTheRightCharacter_data();
  void underlineLiesUnderTheRightCharacter();
  void plainTextDrawsTheAmpersand();
  void lengthLimitsTheText();
  void rightAlignmentMovesTheTextToTheBoxEnd();
  void disabledLookIsEmbossed();
  void textIsDrawnInTheTextColour();
  void cyrillicCaptionDraws();
  void nothingToDrawOnIsReported();

  void roundingHalvesGoToEven_data();
  void roundingHalvesGoToEven();
  void integerDivisionTruncates();
};

namespace {

// Ink: pixels that differ from the background colour.
QRect inkBounds(const QImage& img, QRgb background) {
  // A default QRect is null, and uniting it with another rectangle gives that other one, so the
  // box starts at the first ink pixel and grows from there. An image without ink returns the null
  // rectangle. The mask drops the alpha byte, so 0xFFFFFFFF and 0x00FFFFFF count as the same
  // white.
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF))
        box |= QRect(x, y, 1, 1);
  return box;
}

// The back colour is set before Cls because the clear fills the image with it. Black on white lets
// the tests compare masked pixels with plain 0 and 0xFFFFFF. Tests with longer captions or a wide
// box pass a larger width than the default.
Surface textSurface(int w = 120, int h = 24) {
  Surface s(w, h);
  s.setBackColor(0x00FFFFFF);
  s.setForeColor(0x00000000);
  s.setFont(host::NewFont(QStringLiteral("Tahoma"), 8.25));
  s.Cls();
  return s;
}

// Draws on a fresh surface per call, so two results differ only through the text and the flags and
// can be compared as whole images. Width and height 0 let the text measure its own box.
QImage drawn(const QString& text, std::uint32_t flags, int x = 4, int y = 4) {
  Surface s = textSurface();
  DrawStateA(s, text, int(text.size()), x, y, 0, 0, flags);
  return s.image();
}

}  // namespace

// Qt Test calls this once before the other tests, so the bundled fonts are registered by the time
// textSurface asks for Tahoma.
void tst_WinDraw::initTestCase() { host::RegisterBundledFonts(); }

void tst_WinDraw::focusRectDrawnTwiceLeavesTheImageAsBefore_data() {
  // The rectangle's corners stand for left, top and right, bottom (exclusive).
  QTest::addColumn<QRect>("rect");
  // Tells whether the first drawing must change at least one pixel. Without it a DrawFocusRect
  // that did nothing would pass, since doing nothing twice also restores the image.
  QTest::addColumn<bool>("shows");
  QTest::newRow("inside") << QRect(QPoint(4, 4), QPoint(16, 7)) << true;
  QTest::newRow("whole image") << QRect(QPoint(0, 0), QPoint(20, 10)) << true;
  // The left and top sides fall outside the image; what shows is the right side at column 14 and
  // the bottom side at row 7.
  QTest::newRow("past the left and top") << QRect(QPoint(-3, -2), QPoint(15, 8)) << true;
  // The sides lie at columns -3 and 24 and rows -2 and 13, all outside the 20 x 10 image, so
  // nothing changes although the rectangle covers it completely.
  QTest::newRow("around the image") << QRect(QPoint(-3, -2), QPoint(25, 14)) << false;
  // Left and right side are the same column here. Inverting it once per side would cancel out and
  // leave nothing visible, so the shared pixels must be inverted a single time. The next two rows
  // check the same for the height and for both at once.
  QTest::newRow("one pixel wide") << QRect(QPoint(5, 1), QPoint(6, 9)) << true;
  QTest::newRow("one pixel high") << QRect(QPoint(1, 5), QPoint(19, 6)) << true;
  QTest::newRow("one pixel") << QRect(QPoint(6, 6), QPoint(7, 7)) << true;
  QTest::newRow("odd corner") << QRect(QPoint(3, 2), QPoint(10, 9)) << true;
  QTest::newRow("empty") << QRect(QPoint(5, 5), QPoint(5, 9)) << false;
  // Right and bottom lie before left and top. Such a rectangle draws nothing, yet the call still
  // reports success.
  QTest::newRow("turned round") << QRect(QPoint(9, 9), QPoint(2, 2)) << false;
  // Only row 3, the top side, crosses the image. The width, INT_MAX - INT_MIN, does not fit in an
  // int, and a loop over the whole side would run for billions of steps, so the row checks that
  // the frame is cut to the image first.
  QTest::newRow("far-off edges") << QRect(QPoint(INT_MIN, 3), QPoint(INT_MAX, INT_MAX)) << true;
  QTest::newRow("far off") << QRect(QPoint(INT_MAX - 1, INT_MIN), QPoint(INT_MAX, 0)) << false;
}

// An inversion is its own inverse, which is how a focus frame is taken away again: draw it a
// second time at the same place.
void tst_WinDraw::focusRectDrawnTwiceLeavesTheImageAsBefore() {
  QFETCH(QRect, rect);
  QFETCH(bool, shows);
  // QRect keeps the two corners exactly as they were given, so bottomRight returns the exclusive
  // corner from the table unchanged. Its width and height are not used, as they would be one too
  // large for this reading.
  const QPoint from = rect.topLeft(), to = rect.bottomRight();
  const Rect r{from.x(), from.y(), to.x(), to.y()};
  QImage img(20, 10, QImage::Format_RGB32);
  // The colours vary from pixel to pixel, so a pixel restored from the wrong place or set to a
  // fixed colour would be noticed. The largest values are 19 * 12 = 228 and 9 * 25 = 225, both
  // within a byte.
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      img.setPixel(x, y, qRgb(x * 12, y * 25, (x * y) % 256));
  const QImage before = img.copy();
  QVERIFY(DrawFocusRect(img, r));
  QCOMPARE(img != before, shows);
  QVERIFY(DrawFocusRect(img, r));
  QCOMPARE(img, before);
}

void tst_WinDraw::focusRectInvertsEveryOtherPixelOfTheFrame() {
  // DrawStandard's frame: left 4, top 4, right W - 4, bottom H - 4.
  Surface s(12, 10);
  s.setBackColor(0x00FFFFFF);
  s.Cls();
  QVERIFY(DrawFocusRect(s, Rect{4, 4, 8, 6}));
  // Right and bottom are exclusive, so the frame covers columns 4 to 7 and rows 4 to 5 and
  // consists of its top and bottom sides alone. The inverted pixels are those with an even x + y:
  // 4 and 6 in row 4, 5 and 7 in row 5.
  QCOMPARE(pixels::rows(s.image()), (QStringList{
                                        "............",
                                        "............",
                                        "............",
                                        "............",
                                        "....K.K.....",
                                        ".....K.K....",
                                        "............",
                                        "............",
                                        "............",
                                        "............",
                                    }));
  // A taller frame: both sides dotted, the corners inverted once.
  s.Cls();
  QVERIFY(DrawFocusRect(s, Rect{1, 1, 6, 6}));
  // The frame covers columns and rows 1 to 5, so the first seven rows include one untouched row on
  // either side of it.
  QCOMPARE(pixels::rows(s.image()).mid(0, 7), (QStringList{
                                                  "............",
                                                  ".K.K.K......",
                                                  "............",
                                                  ".K...K......",
                                                  "............",
                                                  ".K.K.K......",
                                                  "............",
                                              }));
}

// The underlined positions are indexes into the resulting text, after the prefixes are gone. In
// "&&&x" the first two signs give one "&" at index 0 and the third marks the x, which is therefore
// index 1.
void tst_WinDraw::prefixTextIsTakenApart_data() {
  QTest::addColumn<QString>("given");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QList<int>>("underlined");
  QTest::newRow("no prefix") << "Send"
                             << "Send" << QList<int>{};
  QTest::newRow("&Send") << "&Send"
                         << "Send" << QList<int>{0};
  QTest::newRow("inner") << "Se&nd"
                         << "Send" << QList<int>{2};
  QTest::newRow("A&&B") << "A&&B"
                        << "A&B" << QList<int>{};
  QTest::newRow("&& then &x") << "&&&x"
                              << "&x" << QList<int>{1};
  QTest::newRow("every single & counts") << "&a&b"
                                         << "ab" << QList<int>{0, 1};
  QTest::newRow("trailing & dropped") << "ab&"
                                      << "ab" << QList<int>{};
  QTest::newRow("lone &") << "&"
                          << "" << QList<int>{};
  QTest::newRow("empty") << ""
                         << "" << QList<int>{};
  QTest::newRow("prefixed space") << "a& b"
                                  << "a b" << QList<int>{1};
  // Nine letters and a space come before the marked letter, hence index 10. Positions count
  // characters, not UTF-8 bytes.
  QTest::newRow("Cyrillic") << QString::fromUtf8("Отправить &Данные") << QString::fromUtf8("Отправить Данные")
                            << QList<int>{10};
  // This character takes two UTF-16 units in a QString. The list holds one entry, the index of the
  // first unit, so the pair gets one underline instead of two halves.
  QTest::newRow("outside the basic plane")
      << QString::fromUtf8("&\U0001F600!") << QString::fromUtf8("\U0001F600!") << QList<int>{0};
}

void tst_WinDraw::prefixTextIsTakenApart() {
  QFETCH(QString, given);
  QFETCH(QString, text);
  QFETCH(QList<int>, underlined);
  const PrefixText parsed = ParsePrefixText(given);
  QCOMPARE(parsed.Text, text);
  QCOMPARE(parsed.Underlined, underlined);
}

void tst_WinDraw::prefixTextDrawsLikeItsPlainText_data() {
  QTest::addColumn<QString>("prefixed");
  QTest::addColumn<QString>("plain");
  QTest::newRow("A&&B draws one ampersand") << "A&&B"
                                            << "A&B";
  QTest::newRow("no prefix") << "Send"
                             << "Send";
  QTest::newRow("trailing &") << "Send&"
                              << "Send";
}

// None of the rows has a single "&" in front of a character, so no underline is due and the two
// images must match pixel for pixel.
void tst_WinDraw::prefixTextDrawsLikeItsPlainText() {
  QFETCH(QString, prefixed);
  QFETCH(QString, plain);
  QCOMPARE(drawn(prefixed, DST_PREFIXTEXT), drawn(plain, DST_TEXT));
}

// The "before" column is measured to find where the underline has to start, so it holds the text
// as drawn: for "A&&&B" that is "A&", not the "A&&&" of the caption.
void tst_WinDraw::underlineLiesUnderTheRightCharacter_data() {
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("before");  // the drawn text in front of the underlined character
  QTest::addColumn<QString>("character");
  QTest::newRow("first") << "&Send"
                         << ""
                         << "S";
  QTest::newRow("inner") << "Se&nd"
                         << "Se"
                         << "n";
  QTest::newRow("after &&") << "A&&&B"
                            << "A&"
                            << "B";
  QTest::newRow("Cyrillic") << QString::fromUtf8("Отправить &Данные") << QString::fromUtf8("Отправить ")
                            << QString::fromUtf8("Д");
}

void tst_WinDraw::underlineLiesUnderTheRightCharacter() {
  QFETCH(QString, caption);
  QFETCH(QString, before);
  QFETCH(QString, character);
  Surface s = textSurface(200);
  const StateTextLayout layout = LayoutStateText(s, caption, int(caption.size()), 4, 4, 0, 0, DST_PREFIXTEXT);
  QCOMPARE(layout.Underlines.size(), 1);
  const QRectF line = layout.Underlines.first();
  // The expected edges come from text widths measured from the start of the caption, each rounded
  // once. Rounding the character's own width instead could shift the right edge by a pixel.
  QCOMPARE(line.left(), std::round(4 + s.TextWidth(before)));
  QCOMPARE(line.right(), std::round(4 + s.TextWidth(before + character)));
  QVERIFY(line.top() >= layout.Baseline - 1);

  // The pixels: the prefixed caption differs from its plain text exactly by
  // the underline, which is there in the text colour.
  DrawStateA(s, caption, int(caption.size()), 4, 4, 0, 0, DST_PREFIXTEXT);
  Surface plain = textSurface(200);
  DrawStateA(plain, layout.Text, int(layout.Text.size()), 4, 4, 0, 0, DST_TEXT);
  const QRect pixelsOfLine = line.toAlignedRect();
  // An empty rectangle would send the whole loop below into its else branch, and a missing
  // underline would then pass as a match.
  QVERIFY(!pixelsOfLine.isEmpty());
  for (int y = 0; y < s.ScaleHeight(); ++y)
    for (int x = 0; x < s.ScaleWidth(); ++x) {
      if (pixelsOfLine.contains(x, y))
        QCOMPARE(s.image().pixel(x, y) & 0xFFFFFF, 0u);
      else
        QCOMPARE(s.image().pixel(x, y), plain.image().pixel(x, y));
    }
}

// Without prefix handling the sign is an ordinary character: it stays in the text, marks nothing
// and leaves ink of its own.
void tst_WinDraw::plainTextDrawsTheAmpersand() {
  Surface s = textSurface();
  const StateTextLayout layout = LayoutStateText(s, "&Send", 5, 0, 0, 0, 0, DST_TEXT);
  QCOMPARE(layout.Text, QStringLiteral("&Send"));
  QVERIFY(layout.Underlines.isEmpty());
  QVERIFY(drawn("&Send", DST_TEXT) != drawn("Send", DST_TEXT));
}

void tst_WinDraw::lengthLimitsTheText() {
  Surface s = textSurface();
  QCOMPARE(LayoutStateText(s, "Send", 2, 0, 0, 0, 0, DST_PREFIXTEXT).Text, QStringLiteral("Se"));
  // The limit counts the characters as given, prefix included: the first two of "&Send" are "&S",
  // which leaves "S" to draw.
  QCOMPARE(LayoutStateText(s, "&Send", 2, 0, 0, 0, 0, DST_PREFIXTEXT).Text, QStringLiteral("S"));
  // 0 and lengths past the end stand for the whole text, as in the system call.
  QCOMPARE(LayoutStateText(s, "Send", 0, 0, 0, 0, 0, DST_PREFIXTEXT).Text, QStringLiteral("Send"));
  QCOMPARE(LayoutStateText(s, "Send", 99, 0, 0, 0, 0, DST_PREFIXTEXT).Text, QStringLiteral("Send"));
  QCOMPARE(drawn("Send", DST_PREFIXTEXT), drawn(QStringLiteral("Send"), DST_PREFIXTEXT));
}

void tst_WinDraw::rightAlignmentMovesTheTextToTheBoxEnd() {
  Surface s = textSurface(200);
  const double tw = s.TextWidth("Send");
  // Measured by itself (width 0) the box is the text: alignment changes nothing.
  const StateTextLayout own = LayoutStateText(s, "&Send", 5, 10, 2, 0, 0, DST_PREFIXTEXT | DSS_RIGHT);
  QCOMPARE(own.TextTopLeft, QPointF(10, 2));
  QCOMPARE(own.Box.width(), tw);
  // In a wider box the text ends at the box's right edge, underline with it.
  const StateTextLayout right = LayoutStateText(s, "&Send", 5, 10, 2, 100, 0, DST_PREFIXTEXT | DSS_RIGHT);
  // The box runs from 10 to 10 + 100 = 110, so the text has to start its own width before 110.
  QCOMPARE(right.TextTopLeft, QPointF(110 - tw, 2));
  QCOMPARE(right.Underlines.first().left(), std::round(110 - tw));

  DrawStateA(s, "&Send", 5, 10, 2, 100, 0, DST_PREFIXTEXT | DSS_RIGHT);
  const QRect ink = inkBounds(s.image(), 0xFFFFFFFF);
  // Glyphs can begin or end slightly beside their measured width, so both checks allow one pixel.
  // QRect::right is the last column inside, which means column 110 still passes although the box
  // ends at 109.
  QVERIFY2(ink.left() >= int(110 - tw) - 1, qPrintable(QString::number(ink.left())));
  QVERIFY(ink.right() < 110 + 1);
}

void tst_WinDraw::disabledLookIsEmbossed() {
  // Both surfaces get the button face as background, because the light copy of the embossed text
  // could not be told from a white one.
  Surface normal = textSurface(), disabled = textSurface();
  normal.setBackColor(host::vbButtonFace);
  disabled.setBackColor(host::vbButtonFace);
  normal.Cls();
  disabled.Cls();
  DrawStateA(normal, "&Send", 5, 4, 4, 0, 0, DST_PREFIXTEXT);
  DrawStateA(disabled, "&Send", 5, 4, 4, 0, 0, DST_PREFIXTEXT | DSS_DISABLED);
  QVERIFY(normal.image() != disabled.image());
  // The light copy lies one pixel down and to the right of the grey one.
  const QRgb face = host::ToRgb(host::vbButtonFace);
  const QRect n = inkBounds(normal.image(), face), d = inkBounds(disabled.image(), face);
  // The grey copy fills the same box as the normal text and the light one is shifted by (1, 1).
  // Together they keep the left and top edges and push the right and bottom ones out by one.
  QCOMPARE(d, n.adjusted(0, 0, 1, 1));
  // Its bottom-right edge is the 3-D highlight, white.
  bool white = false;
  // The bottom row of the joined box can hold ink of the shifted copy alone, so a white pixel
  // there proves which of the two is the light one.
  for (int x = d.left(); x <= d.right(); ++x)
    white = white || disabled.image().pixel(x, d.bottom()) == host::ToRgb(host::vb3DHighlight);
  QVERIFY(white);
  // And it ignores the text colour.
  disabled.Cls();
  disabled.setForeColor(0x000000FF);
  DrawStateA(disabled, "&Send", 5, 4, 4, 0, 0, DST_PREFIXTEXT | DSS_DISABLED);
  Surface again = textSurface();
  again.setBackColor(host::vbButtonFace);
  again.Cls();
  DrawStateA(again, "&Send", 5, 4, 4, 0, 0, DST_PREFIXTEXT | DSS_DISABLED);
  QCOMPARE(disabled.image(), again.image());
}

void tst_WinDraw::textIsDrawnInTheTextColour() {
  Surface s = textSurface();
  s.setForeColor(0x000000FF);  // red
  DrawStateA(s, "&Send", 5, 4, 4, 0, 0, DST_PREFIXTEXT);
  const StateTextLayout layout = LayoutStateText(s, "&Send", 5, 4, 4, 0, 0, DST_PREFIXTEXT);
  const QRect line = layout.Underlines.first().toAlignedRect();
  // The colour is checked on the underline because it is a solid run, while glyph edges may be
  // blended with the background. Colours given to the surface have red in the low byte, so
  // 0x000000FF reads back as qRgb(255, 0, 0).
  QCOMPARE(s.image().pixel(line.left(), line.top()), qRgb(255, 0, 0));
  // No background box: pixels away from the glyphs keep the face.
  QCOMPARE(s.image().pixel(line.right() + 3, line.top()), qRgb(255, 255, 255));
}

void tst_WinDraw::cyrillicCaptionDraws() {
  const QString caption = QString::fromUtf8("Отправить Данные");
  Surface s = textSurface(160);
  // U+0414 is the first letter of the second word. If the font lacked it, substitute glyphs would
  // leave ink too and the checks below would say little.
  QVERIFY(QFontMetricsF(s.qfont()).inFont(QChar(0x0414)));
  DrawStateA(s, caption, int(caption.size()), 2, 4, 0, 0, DST_PREFIXTEXT);
  const QRect ink = inkBounds(s.image(), 0xFFFFFFFF);
  QVERIFY(!ink.isEmpty());
  QVERIFY(std::abs(ink.width() - s.TextWidth(caption)) < 4);
  // Each word draws its own glyphs: the two halves are not alike.
  QVERIFY(drawn(QString::fromUtf8("Отправить"), DST_TEXT) != drawn(QString::fromUtf8("Данные"), DST_TEXT));
}

void tst_WinDraw::nothingToDrawOnIsReported() {
  // A default surface has no image. Both calls must return false then, in contrast to the cases
  // below, where an image exists, nothing of the text falls on it, and the result is true.
  Surface none;
  QVERIFY(!DrawStateA(none, "Send", 4, 0, 0, 0, 0, DST_PREFIXTEXT));
  QVERIFY(!DrawFocusRect(none, Rect{0, 0, 4, 4}));
  Surface s = textSurface();
  const QImage before = s.image();
  QVERIFY(DrawStateA(s, "", 0, 0, 0, 0, 0, DST_PREFIXTEXT));
  QVERIFY(DrawStateA(s, "Send far outside", 16, -500, 900, 0, 0, DST_PREFIXTEXT));
  QCOMPARE(s.image(), before);
  QCOMPARE(GetPixel(s, -1, 0), CLR_INVALID);
  // Row ScaleHeight is the first one past the end. Reading outside gives CLR_INVALID and not some
  // colour, so callers can tell the two apart.
  QCOMPARE(GetPixel(s, 0, s.ScaleHeight()), CLR_INVALID);
  QCOMPARE(GetPixel(s, 0, 0), host::Color(0x00FFFFFF));
}

// A tie goes to the even neighbour: 1.5 and 2.5 both give 2, and 56.5 gives 56 where std::round
// would give 57. A value too large for an int stops at INT_MAX, and a value that is not a number
// gives 0.
void tst_WinDraw::roundingHalvesGoToEven_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<int>("rounded");
  QTest::newRow("0.5") << 0.5 << 0;
  QTest::newRow("1.5") << 1.5 << 2;
  QTest::newRow("2.5") << 2.5 << 2;
  QTest::newRow("56.5") << 56.5 << 56;
  QTest::newRow("-0.5") << -0.5 << 0;
  QTest::newRow("-1.5") << -1.5 << -2;
  QTest::newRow("-2.5") << -2.5 << -2;
  QTest::newRow("2.49") << 2.49 << 2;
  QTest::newRow("2.51") << 2.51 << 3;
  QTest::newRow("-2.51") << -2.51 << -3;
  QTest::newRow("272.7 twips") << 272.72727 << 273;
  QTest::newRow("huge") << 1e20 << INT_MAX;
  QTest::newRow("not a number") << std::nan("") << 0;
}

void tst_WinDraw::roundingHalvesGoToEven() {
  QFETCH(double, value);
  QFETCH(int, rounded);
  QCOMPARE(RoundHalfEven(value), rounded);
}

void tst_WinDraw::integerDivisionTruncates() {
  // 56.5 is cut to 56, and -3.5 in the next two lines to -3, toward zero and not down to -4. A
  // zero divisor gives 0 instead of ending the program.
  QCOMPARE(IntDiv(113, 2), 56);
  QCOMPARE(IntDiv(-7, 2), -3);
  QCOMPARE(IntDiv(7, -2), -3);
  QCOMPARE(IntDiv(5, 0), 0);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated
// .moc file has to be included here, after the class.
QTEST_MAIN(tst_WinDraw)
#include "tst_windraw.moc"
