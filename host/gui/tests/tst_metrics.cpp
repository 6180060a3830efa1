/*
 * Checks twip conversion against the reported twips per pixel, and keeps three picture results
 * apart: an empty name gives an object without an image, a missing file gives null, and a real
 * image has a HiMetric size.
 */
#include <QTest>

#include "host/gui/Metrics.h"
#include "host/gui/Picture.h"

using namespace host;

class TestMetrics : public QObject {
  Q_OBJECT
 private slots:
  void twipsAgreeWithPixels() {
    QVERIFY(TwipsPerPixelX() > 0);
    QCOMPARE(TwipsToPixelsX(5010), qRound(5010 / TwipsPerPixelX()));
    QVERIFY(ScreenWidth() > 0 && ScreenHeight() > 0);
  }
  void picturesKeepTheirThreeCases() {
    QVERIFY(LoadPicture("") && !LoadPicture("")->hasImage());
    QVERIFY(!LoadPicture("/nonexistent/picture.png"));
    const PictureRef p = PictureFromImage(QImage(32, 32, QImage::Format_RGB32));
    QCOMPARE(p->Width(), 847);  // 32 px at 96 dpi = 846.67 HiMetric
    QCOMPARE(LoadPicture("")->Width(), 0);
  }
};

QTEST_MAIN(TestMetrics)
#include "tst_metrics.moc"
