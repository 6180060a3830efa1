// How long the drawing calls of one face redraw take: the send button's
// standard face (about 100 x 25 pixels, caption, focus frame) and a face
// with a 16 x 16 picture, plain and highlighted. Run with -median or
// -iterations for steadier figures; nothing here asserts a time.
#include <QtTest>

#include "controls/ButSam/draw/Transparent.h"
#include "controls/ButSam/draw/WinDraw.h"

using namespace butsam;

class bench_FaceDraw : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { host::RegisterBundledFonts(); }
  void standardFace();
  void faceWithPicture_data();
  void faceWithPicture();
};

namespace {

const QString kCaption = QString::fromUtf8("Отправить Данные");

Surface sendButtonFace() {
  Surface face(100, 25);
  face.setBackColor(0x00E0E0E0);
  face.setForeColor(0x00000000);
  face.setFont(host::NewFont(QStringLiteral("Tahoma"), 8.25));
  return face;
}

void drawCaption(Surface& face, int left) {
  const int tw = RoundHalfEven(face.TextWidth(kCaption));
  const int th = RoundHalfEven(face.TextHeight(kCaption));
  const int x = left + (face.ScaleWidth() - left) / 2 - tw / 2;
  const int y = face.ScaleHeight() / 2 - th / 2;
  DrawStateA(face, kCaption, int(kCaption.size()), x, y, 0, 0, DST_PREFIXTEXT);
}

}  // namespace

void bench_FaceDraw::standardFace() {
  Surface face = sendButtonFace();
  QImage shown;
  QBENCHMARK {
    face.Cls();
    const host::Color text = face.ForeColor();
    face.setForeColor(0);
    DrawFocusRect(face, Rect{4, 4, face.ScaleWidth() - 4, face.ScaleHeight() - 4});
    face.setForeColor(text);
    drawCaption(face, 0);
    shown = face.image();  // what the widget takes to paint
  }
  QVERIFY(!shown.isNull());
}

void bench_FaceDraw::faceWithPicture_data() {
  QTest::addColumn<bool>("highlight");
  QTest::newRow("picture") << false;
  QTest::newRow("highlighted picture") << true;
}

void bench_FaceDraw::faceWithPicture() {
  QFETCH(bool, highlight);
  Surface face = sendButtonFace();
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (int i = 2; i < 14; ++i)
    for (int j = 2; j < 14; ++j)
      image.setPixel(i, j, qRgb(20 * i, 10 * j, 200));
  const host::PictureRef picture = host::PictureFromImage(image);
  Surface holder, mask(31, 27), work(29, 27);
  holder.setAutoSize(true);
  QBENCHMARK {
    face.Cls();
    holder.setBackColor(face.BackColor());
    holder.setPicture(picture);
    if (highlight)
      DrawPictureHighlight(holder, face, mask, work, 0x000000FF, 6, 4, 0, 0, 16, 16);
    else
      DrawTransparent(face, holder, QPoint(6, 4), QPoint(0, 0), 16, 16, -1);
    drawCaption(face, 22);
  }
}

QTEST_MAIN(bench_FaceDraw)
#include "bench_facedraw.moc"
