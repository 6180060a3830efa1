// The arrow button's two pictures, pixel by pixel where it matters: the
// chevron's 23 pixels in both, the fills, the normal rim and the hover frame.
#include <QTest>

#include "controls/InCombo/ArrowPictures.h"

namespace {

// qRgb sets the alpha byte to 0xFF, so a pixel must be made opaque before it is compared with this
// by ==.
const QRgb Chevron = qRgb(0x4D, 0x61, 0x85);

// The chevron as it must look: row -> covered columns.
const QList<QPair<int, QList<int>>>& chevronRows() {
  // Static because callers get a reference to it. The rows hold 2 + 6 + 6 + 5 + 3 + 1 = 23
  // columns, the number bothPictures counts.
  static const QList<QPair<int, QList<int>>> rows = {
      {6, {4, 10}},         {7, {3, 4, 5, 9, 10, 11}}, {8, {4, 5, 6, 8, 9, 10}},
      {9, {5, 6, 7, 8, 9}}, {10, {6, 7, 8}},           {11, {7}},
  };
  return rows;
}

// A row missing from the table, such as 0 or 12, has no chevron pixel at any column.
bool expectedChevron(int x, int y) {
  for (const auto& [row, columns] : chevronRows())
    if (row == y)
      return columns.contains(x);
  return false;
}

// The tolerance applies to each channel separately and includes its limit: with 4, a red of 0xC1
// accepts 0xBD to 0xC5.
bool near(QRgb actual, QRgb expected, int tolerance) {
  return qAbs(qRed(actual) - qRed(expected)) <= tolerance &&
         qAbs(qGreen(actual) - qGreen(expected)) <= tolerance &&
         qAbs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

// The plain channel sum, 0 to 765, serves only to order colours: #C1D1F7 gives 649 and #B4CBF9
// gives 632, so the first is lighter.
int lightness(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); }

QString hex(QRgb c) { return QColor(c).name(); }

}  // namespace

class tst_ArrowPictures : public QObject {
  Q_OBJECT

 private slots:
  void bothPictures_data() {
    QTest::addColumn<QImage>("image");
    QTest::newRow("normal") << incombo::NormalArrowImage();
    QTest::newRow("hover") << incombo::HoverArrowImage();
  }

  void bothPictures() {
    QFETCH(QImage, image);
    QCOMPARE(image.size(), QSize(15, 17));
    QVERIFY(!image.hasAlphaChannel());
    int chevronPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb c = image.pixel(x, y) | 0xFF000000u;
        const bool isChevron = c == Chevron;
        // Fails both ways: for a gap in the chevron and for a stray pixel of its colour elsewhere.
        if (isChevron != expectedChevron(x, y))
          QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(hex(c))));
        chevronPixels += isChevron;
      }
    }
    QCOMPARE(chevronPixels, 23);
  }

  void normalFillFadesAndRimIsLighter() {
    const QImage image = incombo::NormalArrowImage();
    QVERIFY2(near(image.pixel(2, 1), qRgb(0xC1, 0xD1, 0xF7), 4), qPrintable(hex(image.pixel(2, 1))));
    QVERIFY2(near(image.pixel(2, 15), qRgb(0xB4, 0xCB, 0xF9), 4), qPrintable(hex(image.pixel(2, 15))));
    // Slightly lighter: brighter than the fill beside it, but still blue, not white.
    for (const QPoint rim : {QPoint(7, 0), QPoint(0, 8), QPoint(14, 8), QPoint(7, 16)}) {
      // Clamping moves a rim point one pixel inwards and leaves its other coordinate alone: (7, 0)
      // becomes (7, 1) and (14, 8) becomes (13, 8).
      const QPoint inside(qBound(1, rim.x(), 13), qBound(1, rim.y(), 15));
      const QRgb r = image.pixel(rim), f = image.pixel(inside);
      QVERIFY2(lightness(r) > lightness(f), qPrintable(hex(r) + " vs " + hex(f)));
      QVERIFY2(near(r, f, 40), qPrintable(hex(r) + " vs " + hex(f)));
    }
  }

  void hoverIsPalerInsideItsFrame() {
    const QImage hover = incombo::HoverArrowImage();
    const QImage normal = incombo::NormalArrowImage();
    const QRgb frame = qRgb(0xAB, 0xC1, 0xF4);
    for (int x = 0; x < 15; ++x) {
      QCOMPARE(hex(hover.pixel(x, 0)), hex(frame));
      QCOMPARE(hex(hover.pixel(x, 16)), hex(frame));
    }
    for (int y = 0; y < 17; ++y) {
      QCOMPARE(hex(hover.pixel(0, y)), hex(frame));
      QCOMPARE(hex(hover.pixel(14, y)), hex(frame));
    }
    QVERIFY2(near(hover.pixel(2, 1), qRgb(0xD3, 0xDF, 0xF9), 4), qPrintable(hex(hover.pixel(2, 1))));
    QVERIFY2(near(hover.pixel(2, 15), qRgb(0xC8, 0xD9, 0xFA), 4), qPrintable(hex(hover.pixel(2, 15))));
    QVERIFY(lightness(hover.pixel(2, 8)) > lightness(normal.pixel(2, 8)));
  }
};

// QImage and QColor work without a GUI application, so a core application is enough. A QPixmap in
// these tests would need QTEST_MAIN.
QTEST_GUILESS_MAIN(tst_ArrowPictures)
#include "tst_arrowpictures.moc"
