// The transparent picture routines, pixel by pixel on small fixtures.
#include <QtTest>

#include "controls/ButSam/draw/Transparent.h"
#include "controls/ButSam/draw/WinDraw.h"
#include "controls/ButSam/draw/tests/Pixels.h"

using namespace butsam;
using pixels::ole;

// Runs the keyed copies, the mask making, the raster copies and the highlight on grids of a few
// pixels and compares the whole destination, so that a pixel written outside the expected area
// shows up too. Several routines accept either a QImage or a Surface as source, and the tables are
// run through both where that matters. Besides pixels the tests check returned success and the
// source's BkColor, because CreateMask and CopyTransparent put the key there while they work. The
// highlight also needs two scratch surfaces from the caller, whose size and earlier contents are
// tested as well.
class tst_Transparent : public QObject {
  Q_OBJECT

 private slots:
  void drawTransparentLeavesOutTheKey_data();
  void drawTransparentLeavesOutTheKey();
  void drawTransparentFromAHolderShowsItsBackColourThroughSeeThroughPixels();
  void keyFromSourceDiffersBetweenRoutines_data();
  void keyFromSourceDiffersBetweenRoutines();
  void createMaskWritesTwoColours_data();
  void createMaskWritesTwoColours();
  void failedFirstCopyLeavesTheKeyAsBackground();
  void blitSurfaceAppliesTheRasterOperation_data();
  void blitSurfaceAppliesTheRasterOperation();
  void blitWithoutSourceNeedsNone();
  void blitSurfaceWithinOneSurfaceCopiesFromThePixelsAsTheyWere();
  void badInputDrawsNothing_data();
  void badInputDrawsNothing();
  void farOffPointsDrawNothing_data();
  void farOffPointsDrawNothing();
  void highlightPaintsTheSilhouette_data();
  void highlightPaintsTheSilhouette();
  void highlightIsClippedToTheScratchSurfaces();
  void highlightKeepsNothingBetweenDrawings();
};

namespace {

// The white 4 x 4 destination of most tests. An untouched pixel reads back as '.', so comparing
// with this grid means that nothing visible was drawn.
const QStringList kFace4 = {"....", "....", "....", "...."};

// Only size and pixels come from the grid. The colours stay at the surface's defaults, and a test
// that depends on BackColor or ForeColor has to set them itself.
Surface face(const QStringList& grid) {
  Surface s;
  pixels::fill(s, grid);
  return s;
}

}  // namespace

void tst_Transparent::drawTransparentLeavesOutTheKey_data() {
  QTest::addColumn<QStringList>("picture");
  QTest::addColumn<QPoint>("at");
  QTest::addColumn<QPoint>("from");
  QTest::addColumn<QSize>("size");
  QTest::addColumn<int>("key");
  QTest::addColumn<QStringList>("expected");

  const QStringList pic = {"GRR", "RBR", "RRY"};
  // C occurs nowhere in the picture, so this row and the clipping rows that also use it copy each
  // pixel they reach.
  QTest::newRow("key no pixel has: all opaque") << pic << QPoint(0, 0) << QPoint(0, 0) << QSize(3, 3) << ole('C')
                                                << QStringList{"GRR.", "RBR.", "RRY.", "...."};
  QTest::newRow("picture all in the key: face unchanged")
      << QStringList{"RR", "RR"} << QPoint(1, 1) << QPoint(0, 0) << QSize(2, 2) << ole('R') << kFace4;
  QTest::newRow("given key left out") << pic << QPoint(1, 0) << QPoint(0, 0) << QSize(3, 3) << ole('R')
                                      << QStringList{".G..", "..B.", "...Y", "...."};
  QTest::newRow("key -1 is pixel (1,1): the corner (0,0) shows")
      << QStringList{"GBB", "BBB", "BBB"} << QPoint(0, 0) << QPoint(0, 0) << QSize(3, 3) << -1
      << QStringList{"G...", "....", "....", "...."};
  // A 1 x 1 picture has no pixel (1,1) to take the key from. It is then drawn without a key, and
  // must not fall back on (0,0), which would make it vanish.
  QTest::newRow("key -1 on a 1x1 picture keys nothing")
      << QStringList{"R"} << QPoint(2, 2) << QPoint(0, 0) << QSize(1, 1) << -1
      << QStringList{"....", "....", "..R.", "...."};
  // The key is given as a system colour and has to be resolved before it is compared; the F pixels
  // then match it and drop out.
  QTest::newRow("system colour key: button face")
      << QStringList{"FR", "RF"} << QPoint(0, 0) << QPoint(0, 0) << QSize(2, 2) << int(host::vbButtonFace)
      << QStringList{".R..", "R...", "....", "...."};
  QTest::newRow("clipped at the right and bottom") << pic << QPoint(2, 2) << QPoint(0, 0) << QSize(3, 3)
                                                   << ole('C') << QStringList{"....", "....", "..GR", "..RB"};
  // What is cut off at the left and top also moves the start in the source: with the picture at
  // (-1,-2), source pixel (1,2) lands on (0,0), so the end of the last row, "RY", is what shows.
  QTest::newRow("clipped at the left and top") << pic << QPoint(-1, -2) << QPoint(0, 0) << QSize(3, 3) << ole('C')
                                               << QStringList{"RY..", "....", "....", "...."};
  QTest::newRow("source point moves the window") << pic << QPoint(0, 0) << QPoint(1, 1) << QSize(2, 2) << ole('C')
                                                 << QStringList{"BR..", "RY..", "....", "...."};
  // The 9 x 9 area is cut to the 2 x 2 pixels that exist. Those missing from the source leave the
  // face alone and are not drawn as black.
  QTest::newRow("size beyond the picture reads only the picture")
      << QStringList{"GG", "GG"} << QPoint(0, 0) << QPoint(0, 0) << QSize(9, 9) << ole('C')
      << QStringList{"GG..", "GG..", "....", "...."};
}

void tst_Transparent::drawTransparentLeavesOutTheKey() {
  QFETCH(QStringList, picture);
  QFETCH(QPoint, at);
  QFETCH(QPoint, from);
  QFETCH(QSize, size);
  QFETCH(int, key);
  QFETCH(QStringList, expected);

  Surface dst = face(kFace4);
  DrawTransparent(dst, pixels::image(picture), at, from, size.width(), size.height(), key);
  QCOMPARE(pixels::rows(dst.image()), expected);

  // The same through a surface source, and from an indexed-colour picture.
  Surface viaSurface = face(kFace4);
  Surface holder = face(picture);
  DrawTransparent(viaSurface, holder, at, from, size.width(), size.height(), key);
  QCOMPARE(pixels::rows(viaSurface.image()), expected);
  Surface indexed = face(kFace4);
  // In this format a pixel holds an index into a colour table, so the key has to be matched
  // against the colour behind the index and not against the stored byte.
  DrawTransparent(indexed, pixels::image(picture, QImage::Format_Indexed8), at, from, size.width(), size.height(),
                  key);
  QCOMPARE(pixels::rows(indexed.image()), expected);
}

void tst_Transparent::drawTransparentFromAHolderShowsItsBackColourThroughSeeThroughPixels() {
  // A picture with see-through pixels, held as the button holds its picture:
  // they take the holder's background colour, which the key then leaves out.
  QImage pic(2, 1, QImage::Format_ARGB32);
  pic.setPixel(0, 0, 0x00000000);
  pic.setPixel(1, 0, 0xFF0000FF);
  Surface holder;
  holder.setAutoSize(true);
  // Assigning the picture draws it at once over the back colour, so the colour is set first.
  holder.setBackColor(ole('Y'));
  holder.setPicture(host::PictureFromImage(pic));
  QCOMPARE(holder.size(), QSize(2, 1));
  QCOMPARE(pixels::rows(holder.image()), QStringList{"YB"});

  Surface dst = face({"..", ".."});
  // Y is now an ordinary pixel value in the holder, and giving the same colour as key is what
  // makes the see-through pixel disappear again. Only B arrives, at (1,1), because the copy starts
  // one row down.
  DrawTransparent(dst, holder, QPoint(0, 1), QPoint(0, 0), 2, 1, ole('Y'));
  QCOMPARE(pixels::rows(dst.image()), (QStringList{"..", ".B"}));
}

void tst_Transparent::keyFromSourceDiffersBetweenRoutines_data() {
  QTest::addColumn<QString>("routine");
  QTest::addColumn<QStringList>("expected");
  // (0,0) is G, (1,1) is B: a key of -1 picks one or the other.
  QTest::newRow("DrawTransparent keys (1,1)") << "DrawTransparent" << QStringList{"GRR", "R..", "R.."};
  QTest::newRow("CopyTransparent keys (0,0)") << "CopyTransparent" << QStringList{".RR", "RBB", "RBB"};
}

void tst_Transparent::keyFromSourceDiffersBetweenRoutines() {
  QFETCH(QString, routine);
  QFETCH(QStringList, expected);
  Surface src = face({"GRR", "RBB", "RBB"});
  Surface dst = face({"...", "...", "..."});
  if (routine == "DrawTransparent") {
    DrawTransparent(dst, src, QPoint(0, 0), QPoint(0, 0), 3, 3, KeyFromSource);
  } else {
    // The two routines take their surfaces in opposite order: DrawTransparent has the destination
    // first, CopyTransparent the source.
    QVERIFY(CopyTransparent(src, dst, KeyFromSource, 0, 0, 0, 0, 3, 3));
  }
  QCOMPARE(pixels::rows(dst.image()), expected);
  // For CopyTransparent this shows that the key, which serves as the source's background colour
  // during the copy, does not stay there.
  QCOMPARE(src.BkColor(), src.BackColor());  // put back after a good copy
}

void tst_Transparent::createMaskWritesTwoColours_data() {
  QTest::addColumn<QStringList>("picture");
  QTest::addColumn<int>("key");
  QTest::addColumn<QPoint>("at");
  QTest::addColumn<QStringList>("expected");
  // The mask surface: BkColor F (key pixels), ForeColor K (all others).
  QTest::newRow("key -1 is pixel (0,0)")
      << QStringList{"GRG", "RRG"} << -1 << QPoint(0, 0) << QStringList{"FKF.", "KKF.", "...."};
  QTest::newRow("given key") << QStringList{"GRG", "RRG"} << ole('R') << QPoint(0, 0)
                             << QStringList{"KFK.", "FFK.", "...."};
  QTest::newRow("key no pixel has: all foreground")
      << QStringList{"GR"} << ole('Y') << QPoint(1, 1) << QStringList{"....", ".KK.", "....", "...."};
  // Only the picture's pixel (0,0) lands on the 4 x 4 mask, at (3,3). It is also the pixel that
  // key -1 takes its colour from, so it comes out as F.
  QTest::newRow("placed and clipped") << QStringList{"GR", "RR"} << -1 << QPoint(3, 3)
                                      << QStringList{"....", "....", "....", "...F"};
}

void tst_Transparent::createMaskWritesTwoColours() {
  QFETCH(QStringList, picture);
  QFETCH(int, key);
  QFETCH(QPoint, at);
  QFETCH(QStringList, expected);
  // The mask surface takes its size from the expected grid, so a new row needs at least one line
  // there, and lines of equal length.
  Surface mask = face(QStringList(expected.size(), QString(expected.first().size(), u'.')));
  // The system colour is turned into a real one when the mask is written, and reads back as F.
  mask.setBackColor(host::vbButtonFace);
  mask.setForeColor(ole('K'));
  const QImage pic = pixels::image(picture);
  QVERIFY(CreateMask(pic, mask, key, at.x(), at.y(), 0, 0, pic.width(), pic.height()));
  QCOMPARE(pixels::rows(mask.image()), expected);

  Surface fromSurface = face(QStringList(expected.size(), QString(expected.first().size(), u'.')));
  fromSurface.setBackColor(host::vbButtonFace);
  fromSurface.setForeColor(ole('K'));
  Surface src = face(picture);
  // M occurs in none of the pictures. Finding it in BkColor() afterwards means that the key was
  // replaced by the colour from before the call.
  src.setBackColor(ole('M'));
  QVERIFY(CreateMask(src, fromSurface, key, at.x(), at.y(), 0, 0, pic.width(), pic.height()));
  QCOMPARE(pixels::rows(fromSurface.image()), expected);
  QCOMPARE(src.BkColor(), ole('M'));
}

void tst_Transparent::failedFirstCopyLeavesTheKeyAsBackground() {
  // A source without pixels: the mask copy fails, the routines report it and
  // the key stays as the source's background colour, as the system calls do.
  Surface empty;
  empty.setBackColor(ole('M'));
  Surface dst = face(kFace4);
  QVERIFY(!CreateMask(empty, dst, ole('R'), 0, 0, 0, 0, 2, 2));
  QCOMPARE(empty.BkColor(), ole('R'));
  QCOMPARE(empty.BackColor(), ole('M'));

  // The second routine starts from M again and uses another key than the first, so the G found
  // below can only have been written by CopyTransparent.
  empty.setBackColor(ole('M'));
  QVERIFY(!CopyTransparent(empty, dst, ole('G'), 0, 0, 0, 0, 2, 2));
  QCOMPARE(empty.BkColor(), ole('G'));
  QCOMPARE(pixels::rows(dst.image()), kFace4);

  // A negative size fails in the same way, even with pixels to copy.
  Surface src = face({"RR", "RR"});
  // The sign of the size decides: a negative side is a failure, while a side of zero succeeds
  // without drawing, as the bad input table shows.
  QVERIFY(!CopyTransparent(src, dst, ole('G'), 0, 0, 0, 0, -1, 2));
  QVERIFY(!CreateMask(src, dst, ole('G'), 0, 0, 0, 0, 2, -2));
  QCOMPARE(pixels::rows(dst.image()), kFace4);
}

void tst_Transparent::blitSurfaceAppliesTheRasterOperation_data() {
  QTest::addColumn<uint>("rop");
  QTest::addColumn<uint>("source");
  QTest::addColumn<uint>("destination");
  QTest::addColumn<uint>("expected");
  // The bytes F0 and AA alone contain all four pairings of a source bit with a destination bit.
  // Two different bitwise operations therefore never give the same result here, and a mixed-up
  // code is noticed.
  const uint s = 0x00F0CC55, d = 0x00AA0FF3;
  QTest::newRow("SRCCOPY") << uint(SRCCOPY) << s << d << s;
  // The complement also flips the top byte, which is no part of the colour, so the expected value
  // is cut to 24 bits.
  QTest::newRow("NOTSRCCOPY") << uint(NOTSRCCOPY) << s << d << (~s & 0xFFFFFFu);
  QTest::newRow("SRCAND") << uint(SRCAND) << s << d << (s & d);
  QTest::newRow("SRCINVERT") << uint(SRCINVERT) << s << d << (s ^ d);
  QTest::newRow("SRCPAINT") << uint(SRCPAINT) << s << d << (s | d);
  QTest::newRow("DSTINVERT") << uint(DSTINVERT) << s << d << (~d & 0xFFFFFFu);
  QTest::newRow("BLACKNESS") << uint(BLACKNESS) << s << d << 0u;
  QTest::newRow("WHITENESS") << uint(WHITENESS) << s << d << 0xFFFFFFu;
  // The operation is passed as a number, for a code outside the more common ones. For these values
  // S AND NOT D is 0x50C004: F0 with 55, CC with F0 and 55 with 0C.
  QTest::newRow("SRCERASE: S AND NOT D") << 0x00440328u << s << d << (s & ~d & 0xFFFFFFu);
}

void tst_Transparent::blitSurfaceAppliesTheRasterOperation() {
  QFETCH(uint, rop);
  QFETCH(uint, source);
  QFETCH(uint, destination);
  QFETCH(uint, expected);
  Surface src(3, 2), dst(3, 2);
  src.image().fill(0xFF000000u | source);
  dst.image().fill(0xFF000000u | destination);
  // The copy covers only column 1. This odd value in column 2 would change if the copy ran one
  // pixel too far to the right.
  dst.image().setPixel(2, 1, 0xFF010203u);
  QVERIFY(BlitSurface(src, dst, rop, 1, 0, 0, 0, 1, 2));
  // Only the lower 24 bits are compared, so the alpha byte that an operation leaves behind does
  // not matter here.
  QCOMPARE(dst.image().pixel(1, 0) & 0xFFFFFFu, expected);
  QCOMPARE(dst.image().pixel(1, 1) & 0xFFFFFFu, expected);
  QCOMPARE(dst.image().pixel(0, 0) & 0xFFFFFFu, destination);  // outside the copy
  QCOMPARE(dst.image().pixel(2, 1), 0xFF010203u);
}

void tst_Transparent::blitWithoutSourceNeedsNone() {
  // Operations that read no source work on the destination alone, wherever
  // the source point lies and whether or not the source has pixels.
  Surface none;
  Surface dst = face({"RG", "B."});
  // The source point would lie far outside any picture, so clipping against the source must be
  // skipped for DSTINVERT. Column 1 is inverted: G becomes M and white becomes K.
  QVERIFY(BlitSurface(none, dst, DSTINVERT, 1, 0, INT_MAX, -7, 1, 2));
  QCOMPARE(pixels::rows(dst.image()), (QStringList{"RM", "BK"}));
  // SRCCOPY does read its source, and with no pixels there it reports failure.
  QVERIFY(!BlitSurface(none, dst, SRCCOPY, 0, 0, 0, 0, 1, 1));
}

void tst_Transparent::blitSurfaceWithinOneSurfaceCopiesFromThePixelsAsTheyWere() {
  Surface s = face({"RGBY"});
  // Source and destination overlap by two pixels. Reading after writing would spread the first
  // pixel and give RRRR; RRGB needs the old pixels to be read first.
  QVERIFY(BlitSurface(s, s, SRCCOPY, 1, 0, 0, 0, 3, 1));
  QCOMPARE(pixels::rows(s.image()), QStringList{"RRGB"});
  // Now the copy runs to the left: R, G and B from columns 1 to 3 go to columns 0 to 2. G is the
  // key, so column 1 keeps its R and the result is RRBB.
  QVERIFY(CopyTransparent(s, s, ole('G'), 0, 0, 1, 0, 3, 1));
  QCOMPARE(pixels::rows(s.image()), QStringList{"RRBB"});
}

void tst_Transparent::badInputDrawsNothing_data() {
  QTest::addColumn<QImage>("picture");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  // Success is not the same as having drawn something: a zero side succeeds with nothing to do,
  // and a huge size succeeds after being cut to what exists. A negative side or a missing image
  // fails.
  QTest::addColumn<bool>("succeeds");
  const QImage pic = pixels::image({"RG", "GR"});
  QTest::newRow("picture without image") << QImage() << 2 << 2 << false;
  QTest::newRow("zero width") << pic << 0 << 2 << true;
  QTest::newRow("zero height") << pic << 2 << 0 << true;
  QTest::newRow("negative width") << pic << -3 << 2 << false;
  QTest::newRow("negative height") << pic << 2 << -1 << false;
  QTest::newRow("huge size") << pic << INT_MAX << INT_MAX << true;
}

void tst_Transparent::badInputDrawsNothing() {
  QFETCH(QImage, picture);
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(bool, succeeds);
  // Worked out from the input and not from "succeeds", because the rows with a zero side succeed
  // and still draw nothing.
  const bool draws = !picture.isNull() && width > 0 && height > 0;
  const QStringList untouched = kFace4;

  Surface dst = face(kFace4);
  DrawTransparent(dst, picture, QPoint(2, 2), QPoint(0, 0), width, height, ole('Y'));
  // The comparison works both ways: the face must stay as it was for bad input and must change for
  // the huge size. Y is in none of the pictures, so no pixel is lost to the key.
  QCOMPARE(pixels::rows(dst.image()) == untouched, !draws);

  Surface mask = face(kFace4);
  QCOMPARE(CreateMask(picture, mask, -1, 0, 0, 0, 0, width, height), succeeds);
  Surface src = face(kFace4);
  // A surface cannot stand in for a null picture by taking it as its image; it is resized to no
  // pixels instead, which is the matching case.
  if (!picture.isNull())
    src.image() = picture;
  else
    src.Resize(0, 0);
  Surface dst2 = face(kFace4);
  QCOMPARE(CopyTransparent(src, dst2, ole('Y'), 1, 1, 0, 0, width, height), succeeds);
  QCOMPARE(pixels::rows(dst2.image()) == untouched, !draws);
  // Only the returned value counts here, since dst2 may already carry the pixels of the copy
  // before.
  QCOMPARE(BlitSurface(src, dst2, SRCCOPY, 0, 0, 0, 0, width, height), succeeds);

  Surface dst3 = face(kFace4), m(4, 4), w(4, 4);
  DrawPictureHighlight(picture, dst3, m, w, ole('B'), 0, 0, 0, 0, width, height);
  QCOMPARE(pixels::rows(dst3.image()) == untouched, !draws);

  // Copies onto a surface of no pixels are clipped away.
  Surface none;
  DrawTransparent(none, pixels::image({"R"}), QPoint(0, 0), QPoint(0, 0), 1, 1, -1);
  QVERIFY(none.image().isNull());
}

// Points at the ends of the int range, used together with sizes up to INT_MAX. A plain sum such as
// INT_MAX + 2 overflows, which is undefined for int and could wrap round to a position inside the
// surface, so the clipping has to work in a wider type or without that sum.
void tst_Transparent::farOffPointsDrawNothing_data() {
  QTest::addColumn<QPoint>("at");
  QTest::addColumn<QPoint>("from");
  QTest::newRow("destination far left") << QPoint(INT_MIN, 0) << QPoint(0, 0);
  QTest::newRow("destination far down") << QPoint(0, INT_MAX) << QPoint(0, 0);
  QTest::newRow("source far right") << QPoint(0, 0) << QPoint(INT_MAX, 0);
  QTest::newRow("source far up") << QPoint(0, 0) << QPoint(0, INT_MIN);
  QTest::newRow("both far") << QPoint(INT_MIN, INT_MIN) << QPoint(INT_MAX, INT_MAX);
}

void tst_Transparent::farOffPointsDrawNothing() {
  QFETCH(QPoint, at);
  QFETCH(QPoint, from);
  Surface src = face({"RG", "GR"});
  Surface dst = face(kFace4);
  DrawTransparent(dst, src, at, from, INT_MAX, INT_MAX, ole('Y'));
  // A copy that is clipped away altogether still counts as a success, as with the two calls below.
  QVERIFY(CopyTransparent(src, dst, ole('Y'), at.x(), at.y(), from.x(), from.y(), INT_MAX, 2));
  QVERIFY(CreateMask(src, dst, -1, at.x(), at.y(), from.x(), from.y(), 2, INT_MAX));
  QVERIFY(BlitSurface(src, dst, SRCINVERT, at.x(), at.y(), from.x(), from.y(), 2, 2));
  Surface mask(4, 4), work(4, 4);
  DrawPictureHighlight(src, dst, mask, work, ole('B'), at.x(), at.y(), from.x(), from.y(), 2, 2);
  // All five routines have drawn on the same destination, so this one comparison covers them
  // together; if it fails, the calls have to be tried one by one.
  QCOMPARE(pixels::rows(dst.image()), kFace4);
}

void tst_Transparent::highlightPaintsTheSilhouette_data() {
  QTest::addColumn<QStringList>("picture");
  QTest::addColumn<QPoint>("at");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("all but the colour of (0,0)")
      << QStringList{"GGG", "GRB", "GGY"} << QPoint(0, 0) << QStringList{"....", ".MM.", "..M.", "...."};
  // The highlight goes by pixel (0,0), unlike DrawTransparent with key -1, which goes by (1,1).
  // Taking (1,1) here would leave out all the R pixels and paint only the corner.
  QTest::newRow("(0,0) differs from (1,1): (0,0)'s colour is left out")
      << QStringList{"YRR", "RRR", "RRR"} << QPoint(1, 1) << QStringList{"....", "..MM", ".MMM", ".MMM"};
  QTest::newRow("all in the colour of (0,0): nothing painted")
      << QStringList{"RR", "RR"} << QPoint(0, 0) << kFace4;
  // K at (0,0) is the colour left out. The white pixel at (1,1) is painted M like the others,
  // although it matches the face, and so are the two F pixels.
  QTest::newRow("the transparent colour of the face plays no part")
      << QStringList{"KF", "F."} << QPoint(2, 0) << QStringList{"...M", "..MM", "....", "...."};
}

void tst_Transparent::highlightPaintsTheSilhouette() {
  QFETCH(QStringList, picture);
  QFETCH(QPoint, at);
  QFETCH(QStringList, expected);
  const QImage pic = pixels::image(picture);
  // Scratch surfaces as the button has them: big enough, default colours.
  Surface dst = face(kFace4), mask(31, 27), work(29, 27);
  DrawPictureHighlight(pic, dst, mask, work, ole('M'), at.x(), at.y(), 0, 0, pic.width(), pic.height());
  QCOMPARE(pixels::rows(dst.image()), expected);
  // The highlight colour is handed to the work surface as its back colour and is still there after
  // the call, so a caller that uses this surface for something else has to set its own colour
  // again.
  QCOMPARE(work.BackColor(), ole('M'));

  Surface dst2 = face(kFace4), mask2(31, 27), work2(29, 27);
  Surface holder = face(picture);
  DrawPictureHighlight(holder, dst2, mask2, work2, ole('M'), at.x(), at.y(), 0, 0, pic.width(), pic.height());
  QCOMPARE(pixels::rows(dst2.image()), expected);
}

void tst_Transparent::highlightIsClippedToTheScratchSurfaces() {
  const QImage pic = pixels::image({"KRRR", "RRRR", "RRRR", "RRRR"});
  // The mask is big enough for the 4 x 4 picture but the work surface is not, so the highlight
  // ends at 3 columns and 2 rows. Within that area only K at (0,0) is left out.
  Surface dst = face(kFace4), mask(4, 4), work(3, 2);
  DrawPictureHighlight(pic, dst, mask, work, ole('B'), 0, 0, 0, 0, 4, 4);
  QCOMPARE(pixels::rows(dst.image()), (QStringList{".BB.", "BBB.", "....", "...."}));
}

void tst_Transparent::highlightKeepsNothingBetweenDrawings() {
  // A second drawing with another picture and colour is not coloured by the
  // first: scratch surfaces are rewritten where the picture lies.
  Surface mask(8, 8), work(8, 8);
  Surface first = face(kFace4);
  // The first picture is the larger one and marks nearly all of its 4 x 4 area, which leaves
  // plenty in the scratch surfaces for the second drawing to pick up wrongly.
  DrawPictureHighlight(pixels::image({"KRRR", "RRRR", "RRRR", "RRRR"}), first, mask, work, ole('B'), 0, 0, 0, 0, 4,
                       4);
  Surface second = face(kFace4);
  DrawPictureHighlight(pixels::image({"GG", "GY"}), second, mask, work, ole('R'), 0, 0, 0, 0, 2, 2);
  // Only Y at (1,1) differs from the G at (0,0), so one pixel is painted. Leftovers of the first
  // mask would also colour (1,0) and (0,1), and a leftover work surface would give B in place of
  // R.
  QCOMPARE(pixels::rows(second.image()), (QStringList{"....", ".R..", "....", "...."}));
}

// QtTest finds the private slots by name through the meta-object, whose code comes from the moc
// file included below; without it the Q_OBJECT class does not link.
QTEST_MAIN(tst_Transparent)
#include "tst_transparent.moc"
