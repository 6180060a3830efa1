// The drawing surface: clearing, background picture, resizing, the visible
// outline from a mask picture, the font and measuring, and colours.
#include <QtTest>

#include "controls/ButSam/draw/Surface.h"
#include "controls/ButSam/draw/WinDraw.h"
#include "controls/ButSam/draw/tests/Pixels.h"

using namespace butsam;
using pixels::ole;

// Drives a Surface through its public calls and compares the outcome as letter grids from the
// pixel fixtures, as a region from Outline(), or as measured text sizes. The tests build their own
// surfaces, so the fonts registered in initTestCase, which QtTest runs before the others, are what
// they have in common. A slot ending in _data fills a table, and QtTest runs the slot of the same
// name once for each row, handing over the columns through QFETCH. The pixel tests keep two things
// apart: what is stored in the image until the next Cls, and what Outline() reports as visible.
class tst_Surface : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();

  void drawingStaysUntilTheNextClear();
  void backgroundPictureLiesUnderEverything();
  void autoSizeTakesThePictureSize();
  void resizeKeepsWhatFits_data();
  void resizeKeepsWhatFits();
  void bkColorIsApartFromBackColor();

  void outlineFollowsTheMask_data();
  void outlineFollowsTheMask();
  void outlineIsTheWholeSurfaceWhileOpaque();
  void outlineFollowsANewMask();

  void fontIsTheSameObjectAndItsChangesCount();
  void fontSizeIsInWholePixels_data();
  void fontSizeIsInWholePixels();
  void textMeasuring();

  void colours_data();
  void colours();
};

// The measuring tests expect exact figures for Tahoma, such as a line of 13 pixels, and these
// depend on which font is found; registration therefore has to come before any text is measured.
void tst_Surface::initTestCase() { host::RegisterBundledFonts(); }

void tst_Surface::drawingStaysUntilTheNextClear() {
  Surface s(6, 4);
  s.setBackColor(ole('G'));
  s.Cls();
  DrawFocusRect(s, Rect{0, 0, 6, 4});
  // QImage shares its data until one side writes, so this copy keeps the pixels of this moment
  // even if the surface is drawn on later.
  const QImage drawn = s.image();
  // Changing colours, font or style draws nothing by itself.
  s.setForeColor(ole('R'));
  s.setBackColor(ole('Y'));
  s.setFont(host::NewFont("Tahoma", 12));
  s.setBackStyle(BackStyle::Transparent);
  s.setMaskPicture(host::PictureFromImage(pixels::filled(2, 2, 'R')));
  QCOMPARE(s.image(), drawn);
  s.Cls();
  // Cls takes the back colour set last, Y and not G. All 24 pixels get it although the style is
  // Transparent and a mask is set: those two bear on Outline(), not on the stored pixels.
  QCOMPARE(pixels::rows(s.image()), QStringList(4, "YYYYYY"));
}

void tst_Surface::backgroundPictureLiesUnderEverything() {
  Surface s(4, 3);
  s.setBackColor(ole('.'));
  // The 2 x 2 picture is neither stretched nor tiled on the 4 x 3 surface: it lies at the top
  // left, and the back colour fills the remaining column and row.
  s.setPicture(host::PictureFromImage(pixels::image({"RG", "BY"})));
  const QStringList withPicture = {"RG..", "BY..", "...."};
  QCOMPARE(pixels::rows(s.image()), withPicture);  // assigning clears to it
  // The focus frame spoils pixels of the picture as well as of the plain area, so the Cls that
  // follows has to bring back both.
  DrawFocusRect(s, Rect{0, 0, 4, 3});
  s.Cls();
  QCOMPARE(pixels::rows(s.image()), withPicture);

  // An empty picture and no picture both clear to the colour alone.
  s.setPicture(host::LoadPicture(QString()));
  QCOMPARE(pixels::rows(s.image()), QStringList(3, "...."));
  // The picture is assigned again so that the null reference below has something to remove.
  s.setPicture(host::PictureFromImage(pixels::image({"RG", "BY"})));
  s.setPicture(nullptr);
  QCOMPARE(pixels::rows(s.image()), QStringList(3, "...."));
}

void tst_Surface::autoSizeTakesThePictureSize() {
  Surface holder(9, 9);
  // The size is taken when a picture is assigned, so AutoSize has to be on by then.
  holder.setAutoSize(true);
  holder.setPicture(host::PictureFromImage(pixels::filled(3, 2, 'R')));
  QCOMPARE(holder.size(), QSize(3, 2));
  holder.setPicture(host::LoadPicture(QString()));  // no image: the size stays
  QCOMPARE(holder.size(), QSize(3, 2));

  // AutoSize is off unless asked for, and the 3 x 2 picture then leaves the surface at 9 x 9.
  Surface fixed(9, 9);
  fixed.setPicture(host::PictureFromImage(pixels::filled(3, 2, 'R')));
  QCOMPARE(fixed.size(), QSize(9, 9));
}

void tst_Surface::resizeKeepsWhatFits_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("larger") << QSize(4, 3) << QStringList{"RG..", "BY..", "...."};
  QTest::newRow("smaller") << QSize(1, 2) << QStringList{"R", "B"};
  // One side of zero empties the surface altogether: the expected list has no rows, so
  // ScaleHeight() must give 0 here and not the 5 asked for.
  QTest::newRow("zero") << QSize(0, 5) << QStringList{};
  QTest::newRow("negative") << QSize(-4, -1) << QStringList{};
}

void tst_Surface::resizeKeepsWhatFits() {
  QFETCH(QSize, size);
  QFETCH(QStringList, expected);
  Surface s;
  s.setBackColor(ole('.'));
  // Whatever size the row asks for, the start is this 2 x 2 grid; the white back colour set before
  // is what the "larger" row shows in the added column and row.
  pixels::fill(s, {"RG", "BY"});
  s.Resize(size.width(), size.height());
  QCOMPARE(pixels::rows(s.image()), expected);
  QCOMPARE(s.ScaleWidth(), std::max(0, expected.isEmpty() ? 0 : int(expected.first().size())));
  QCOMPARE(s.ScaleHeight(), int(expected.size()));
  s.Cls();  // nothing to clear on a surface of no pixels, and no crash
  // The surface is opaque, so its outline is its whole area and can be empty only when there are
  // no pixels.
  QCOMPARE(s.Outline().isEmpty(), expected.isEmpty());
}

// setBackColor sets both colours, while SetBkColor changes only the one read by BkColor() and
// returns the value it replaces. Cls fills with BackColor(), so the surface comes out R although
// BkColor() is G by then.
void tst_Surface::bkColorIsApartFromBackColor() {
  Surface s(2, 2);
  s.setBackColor(ole('R'));
  QCOMPARE(s.BkColor(), ole('R'));
  QCOMPARE(s.SetBkColor(ole('G')), ole('R'));
  QCOMPARE(s.BackColor(), ole('R'));
  s.Cls();
  QCOMPARE(pixels::rows(s.image()), QStringList(2, "RR"));
}

void tst_Surface::outlineFollowsTheMask_data() {
  QTest::addColumn<QStringList>("mask");
  QTest::addColumn<int>("maskColor");
  QTest::addColumn<QSize>("surface");
  QTest::addColumn<QStringList>("visible");  // 'X' visible
  // vbButtonFace is a system colour and has to be resolved to a real one before comparing; it
  // gives the colour of the letter F, so the F corners drop out.
  QTest::newRow("a round shape") << QStringList{"FRRF", "RRRR", "FRRF"} << int(host::vbButtonFace) << QSize(4, 3)
                                 << QStringList{".XX.", "XXXX", ".XX."};
  QTest::newRow("holes and runs") << QStringList{"RGRGR", "RRRRR", "GGGGG", "RRRRR"} << ole('G') << QSize(5, 4)
                                  << QStringList{"X.X.X", "XXXXX", ".....", "XXXXX"};
  QTest::newRow("mask larger than the surface")
      << QStringList{"RRRR", "RRRR", "RRRR"} << ole('G') << QSize(2, 2) << QStringList{"XX", "XX"};
  // Surface pixels that the mask does not reach count as hidden: of the 3 x 2 area only (0,0)
  // shows, since (1,0) has the mask colour and the rest lies outside.
  QTest::newRow("mask smaller than the surface")
      << QStringList{"RG"} << ole('G') << QSize(3, 2) << QStringList{"X..", "..."};
  QTest::newRow("all in the mask colour")
      << QStringList{"GG", "GG"} << ole('G') << QSize(2, 2) << QStringList{"..", ".."};
  // With no colour to leave out, the full 2 x 2 mask area shows, yet the third column stays hidden
  // because the mask ends before it.
  QTest::newRow("mask colour -1 matches nothing")
      << QStringList{"GG", "GG"} << -1 << QSize(3, 2) << QStringList{"XX.", "XX."};
}

void tst_Surface::outlineFollowsTheMask() {
  QFETCH(QStringList, mask);
  QFETCH(int, maskColor);
  QFETCH(QSize, surface);
  QFETCH(QStringList, visible);
  Surface s(surface.width(), surface.height());
  s.setBackStyle(BackStyle::Transparent);
  s.setMaskColor(maskColor);
  s.setMaskPicture(host::PictureFromImage(pixels::image(mask)));
  const QRegion outline = s.Outline();
  QStringList shown;
  for (int y = 0; y < surface.height(); ++y) {
    QString row;
    for (int x = 0; x < surface.width(); ++x)
      row.append(outline.contains(QPoint(x, y)) ? u'X' : u'.');
    shown.append(row);
  }
  QCOMPARE(shown, visible);
  QVERIFY(outline.boundingRect().left() >= 0 && outline.boundingRect().top() >= 0);
  // The region is a usable widget mask: the same as one built pixel by pixel.
  QRegion expected;
  for (int y = 0; y < surface.height(); ++y)
    for (int x = 0; x < surface.width(); ++x)
      if (visible[y][x] == u'X')
        expected += QRect(x, y, 1, 1);
  // QRegion joins touching pixels into bands of rectangles, so a region added up from single
  // pixels equals one made of longer runs if both cover the same points.
  QCOMPARE(outline, expected);
}

// A new surface is opaque, and its mask picture has no effect until the style is Transparent.
void tst_Surface::outlineIsTheWholeSurfaceWhileOpaque() {
  Surface s(5, 3);
  QCOMPARE(s.Outline(), QRegion(0, 0, 5, 3));
  s.setMaskPicture(host::PictureFromImage(pixels::image({"FR"})));
  QCOMPARE(s.Outline(), QRegion(0, 0, 5, 3));
  // See-through without a mask image: nothing of the surface shows.
  s.setBackStyle(BackStyle::Transparent);
  s.setMaskPicture(host::LoadPicture(QString()));
  QVERIFY(s.Outline().isEmpty());
  s.setMaskPicture(nullptr);
  QVERIFY(s.Outline().isEmpty());
}

void tst_Surface::outlineFollowsANewMask() {
  // The outline is worked out again when the mask, its colour or the size
  // change, and not taken from an earlier one.
  Surface s(3, 1);
  s.setBackStyle(BackStyle::Transparent);
  s.setMaskColor(ole('G'));
  s.setMaskPicture(host::PictureFromImage(pixels::image({"RGG"})));
  QCOMPARE(s.Outline(), QRegion(0, 0, 1, 1));
  s.setMaskPicture(host::PictureFromImage(pixels::image({"GGR"})));
  QCOMPARE(s.Outline(), QRegion(2, 0, 1, 1));
  // The mask stays GGR and only the colour to leave out changes, which turns the outline around:
  // column 2 drops out and columns 0 and 1 show.
  s.setMaskColor(ole('R'));
  QCOMPARE(s.Outline(), QRegion(0, 0, 2, 1));
  // Narrowing the surface cuts the two visible columns down to the one that is left.
  s.Resize(1, 1);
  QCOMPARE(s.Outline(), QRegion(0, 0, 1, 1));
}

// The surface keeps a reference to the font object and no copy of its settings. Changes made
// through the caller's reference must reach qfont() and the measuring without another setFont, so
// a font cached inside the surface has to notice them.
void tst_Surface::fontIsTheSameObjectAndItsChangesCount() {
  Surface s;
  QVERIFY(!s.Font());
  QVERIFY(s.TextWidth("Send") > 0);  // the default font
  const host::FontRef font = host::NewFont("Tahoma", 8.25);
  s.setFont(font);
  QCOMPARE(s.Font().get(), font.get());
  const double regular = s.TextWidth("Send");
  font->Bold = true;
  QVERIFY(s.qfont().bold());
  font->Size = 16;
  QVERIFY(s.TextWidth("Send") > regular);
  QVERIFY(s.TextHeight("Send") > 20);
}

void tst_Surface::fontSizeIsInWholePixels_data() {
  QTest::addColumn<double>("points");
  QTest::addColumn<int>("pixelSize");
  QTest::newRow("8.25 pt") << 8.25 << 11;
  QTest::newRow("9.75 pt") << 9.75 << 13;
  QTest::newRow("12 pt") << 12.0 << 16;
  QTest::newRow("tiny") << 0.1 << 1;
}

void tst_Surface::fontSizeIsInWholePixels() {
  QFETCH(double, points);
  QFETCH(int, pixelSize);
  Surface s;
  s.setFont(host::NewFont("Tahoma", points));
  QCOMPARE(s.qfont().pixelSize(), pixelSize);
}

void tst_Surface::textMeasuring() {
  Surface s;
  s.setFont(host::NewFont("Tahoma", 8.25));
  // A line as high as the system makes it for this font.
  QCOMPARE(s.TextHeight("Send"), 13.0);
  QCOMPARE(s.TextAscent() + s.TextDescent(), 13.0);
  QCOMPARE(s.TextWidth(""), 0.0);
  // Empty text has no width but is still one line high.
  QCOMPARE(s.TextHeight(""), 13.0);
  QCOMPARE(s.TextHeight("a\nb"), 26.0);
  // Text of several lines is as wide as its widest line, here "Send", and as high as its lines
  // together, 2 x 13 = 26 above.
  QCOMPARE(s.TextWidth("Send\nS"), s.TextWidth("Send"));
  const double word = s.TextWidth(QString::fromUtf8("Отправить"));
  QVERIFY(word > 30 && word < 70);
  QVERIFY(s.TextWidth("&Send") > s.TextWidth("Send"));  // measuring takes the text as it is
}

void tst_Surface::colours_data() {
  QTest::addColumn<int>("value");
  QTest::addColumn<QColor>("color");
  // Red sits in the lowest byte of a stored value, so 0x00336699 has red 0x99 and blue 0x33, the
  // reverse of QRgb.
  QTest::newRow("plain 0x00BBGGRR") << 0x00336699 << QColor(0x99, 0x66, 0x33);
  QTest::newRow("send button face") << 0x00E0E0E0 << QColor(0xE0, 0xE0, 0xE0);
  QTest::newRow("window background") << int(host::vbWindowBackground) << QColor(Qt::white);
  QTest::newRow("window text") << int(host::vbWindowText) << QColor(Qt::black);
  QTest::newRow("button face") << int(host::vbButtonFace) << QColor(0xD4, 0xD0, 0xC8);
  QTest::newRow("button shadow") << int(host::vbButtonShadow) << QColor(0x80, 0x80, 0x80);
  QTest::newRow("button text") << int(host::vbButtonText) << QColor(Qt::black);
  QTest::newRow("3-D highlight") << int(host::vb3DHighlight) << QColor(Qt::white);
  QTest::newRow("3-D dark shadow") << int(host::vb3DDKShadow) << QColor(0x40, 0x40, 0x40);
  QTest::newRow("3-D light") << int(host::vb3DLight) << QColor(0xD4, 0xD0, 0xC8);
  QTest::newRow("unknown system colour") << int(host::SystemColor(99)) << QColor(Qt::black);
  QTest::newRow("-1") << -1 << QColor(Qt::white);
}

void tst_Surface::colours() {
  QFETCH(int, value);
  QFETCH(QColor, color);
  QCOMPARE(host::ToQColor(value), color);
  // Only plain values survive the way there and back. A system colour turns into the RGB value it
  // stands for, and -1 turns into white, so neither can be recovered.
  if (!host::IsSystemColor(value) && value != -1)
    QCOMPARE(host::FromRgb(host::ToRgb(value)), value);
}

// Supplies main() with the application object that fonts need. The moc file is included below
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_Surface)
#include "tst_surface.moc"
