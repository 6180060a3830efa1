// The send button on a scaled screen (QT_SCALE_FACTOR, set per build of
// this test): the caption is drawn at the screen's resolution, as sharp as
// a label's text beside it, while at 1 the face on the screen is the face's
// pixels exactly.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "controls/ButSam/ButSam.h"
#include "controls/ButSam/ButSamInside.h"
#include "controls/ButSam/tests/SendButton.h"
#include "host/gui/Picture.h"

#ifndef KALDEN_TEST_SCALE
#error "KALDEN_TEST_SCALE names the scale factor"
#endif

using butsam::Inside;

namespace {

constexpr double Scale = KALDEN_TEST_SCALE;
// How soft a text's edges are: the pixels between background and ink (15 %
// to 85 % of the way) per crossing of the half-way mark along the rows. A
// text drawn at the device's resolution has about one such pixel per edge;
// one drawn smaller and enlarged has as many as the enlargement.
double softness(const QImage& shown) {
  const QImage image = shown.convertToFormat(QImage::Format_RGB32);
  const int background = qGray(image.pixel(1, image.height() / 2));
  int ink = background;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      ink = std::min(ink, qGray(image.pixel(x, y)));
  if (background - ink < 100)
    return -1;  // no text
  auto share = [&](int x, int y) { return double(background - qGray(image.pixel(x, y))) / (background - ink); };
  int between = 0, crossings = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const double s = share(x, y);
      between += s > 0.15 && s < 0.85;
      if (x > 0 && (share(x - 1, y) >= 0.5) != (s >= 0.5))
        ++crossings;
    }
  return crossings ? double(between) / crossings : -1;
}

}  // namespace

class TestButSamScaled : public QObject {
  Q_OBJECT
  host::AmbientProperties m_ambient;

  std::unique_ptr<ButSam> sendButton(QWidget* parent) { return testing::SendButton(&m_ambient, parent); }

 private slots:
  void initTestCase() {
    m_ambient.setUserMode(true);
    m_ambient.setFont(host::NewFont(QStringLiteral("Tahoma"), 8.25, false, false, 204));
    QCOMPARE(qApp->devicePixelRatio(), Scale);
  }

  void captionIsAsSharpAsALabel() {
    if (Scale == 1)
      QSKIP("at 1 the face is its own pixels (faceAtOneIsItsPixels)");
    QWidget window;
    window.resize(300, 80);
    auto button = sendButton(&window);
    button->move(10, 10);
    // A label beside it, in the caption's font and colours.
    QLabel label(testing::kSendCaption, &window);
    label.setFont(Inside::surface(*button).qfont());
    QPalette palette = label.palette();
    palette.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    palette.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(palette);
    label.setAutoFillBackground(true);
    label.setContentsMargins(4, 4, 4, 4);
    label.move(10, 40);
    label.adjustSize();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QImage caption = button->grab().toImage();
    QCOMPARE(caption.width(), int(std::ceil(button->width() * Scale)));
    const double sharpCaption = softness(caption);
    const double sharpLabel = softness(label.grab().toImage());
    // The face's pixels enlarged, as the screen showed them before.
    const QImage pixels = Inside::surface(*button).image();
    QImage enlarged(caption.size(), QImage::Format_RGB32);
    enlarged.setDevicePixelRatio(Scale);
    QPainter(&enlarged).drawImage(0, 0, pixels);
    const double sharpEnlarged = softness(enlarged);

    const QString figures = QStringLiteral("caption %1, label %2, enlarged pixels %3")
                                .arg(sharpCaption)
                                .arg(sharpLabel)
                                .arg(sharpEnlarged);
    qInfo().noquote() << figures;
    QVERIFY2(sharpCaption > 0 && sharpLabel > 0, qPrintable(figures));
#ifndef Q_OS_WIN
    // Here the enlarged pixels show as blur, which the measure must see.
    // Under Wine they do not (its enlarged text measured sharper than the
    // label), so there the caption's measure stands beside the label's alone.
    QVERIFY2(sharpEnlarged > 1.3 * sharpLabel, qPrintable("the measure tells no difference: " + figures));
#endif
    QVERIFY2(sharpCaption <= 1.15 * sharpLabel + 0.05, qPrintable(figures));
  }

  // The face keeps its place and size in the widget's pixels: the caption's
  // ink lies where the face's own pixels have it.
  void captionStaysInPlace() {
    QWidget window;
    auto button = sendButton(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto inkBox = [](const QImage& image) {
      const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
      const int background = qGray(rgb.pixel(1, 1));
      QRect box;
      for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
          if (qGray(rgb.pixel(x, y)) < background - 100)
            box |= QRect(x, y, 1, 1);
      return box;
    };
    const QRect logical = inkBox(Inside::surface(*button).image());
    const QRect shown = inkBox(button->grab().toImage());
    const QRectF expected(logical.x() * Scale, logical.y() * Scale, logical.width() * Scale,
                          logical.height() * Scale);
    QVERIFY2(std::abs(shown.left() - expected.left()) <= 2 * Scale &&
                 std::abs(shown.right() + 1 - expected.right()) <= 2 * Scale &&
                 std::abs(shown.top() - expected.top()) <= 2 * Scale &&
                 std::abs(shown.bottom() + 1 - expected.bottom()) <= 2 * Scale,
             qPrintable(QStringLiteral("ink at %1,%2 %3x%4 on the screen, %5,%6 %7x%8 expected")
                            .arg(shown.x())
                            .arg(shown.y())
                            .arg(shown.width())
                            .arg(shown.height())
                            .arg(expected.x())
                            .arg(expected.y())
                            .arg(expected.width())
                            .arg(expected.height())));
  }

  // What the screen shows follows the face's own drawing: the frame round
  // the face, drawn twice, is gone again; a picture shows where the face's
  // pixels have it, each pixel a block.
  void frameAndPictureReachTheScreen() {
    QWidget window;
    auto button = sendButton(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage before = button->grab().toImage();
    button->DrawHighlight();
    const QImage framed = button->grab().toImage();
    QVERIFY(framed != before);
    QVERIFY(qGray(framed.pixel(0, 0)) != qGray(before.pixel(0, 0)) ||
            qGray(framed.pixel(1, 0)) != qGray(before.pixel(1, 0)));
    button->DrawHighlight();
    QCOMPARE(button->grab().toImage(), before);

    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    red.setPixel(0, 0, qRgb(0, 0, 255));  // not the key: the picture is drawn whole
    button->setPicture(host::PictureFromImage(red));
    const QImage shown = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& pixels = Inside::surface(*button).image();
    int checked = 0;
    for (int y = 0; y < pixels.height(); ++y)
      for (int x = 0; x < pixels.width(); ++x)
        if (qRed(pixels.pixel(x, y)) == 255 && qGreen(pixels.pixel(x, y)) == 0) {
          const QPoint middle(int((x + 0.5) * Scale), int((y + 0.5) * Scale));
          QCOMPARE(shown.pixel(middle) & 0xFFFFFF, pixels.pixel(x, y) & 0xFFFFFF);
          ++checked;
        }
    QVERIFY(checked >= 15);
  }

  void faceAtOneIsItsPixels() {
    if (Scale != 1)
      QSKIP("only at 1");
    QWidget window;
    auto button = sendButton(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!Inside::surface(*button).hasDeviceImage());
    QCOMPARE(button->grab().toImage().convertToFormat(QImage::Format_RGB32), Inside::surface(*button).image());
  }
};

int main(int argc, char* argv[]) {
  qputenv("QT_SCALE_FACTOR", QByteArray::number(Scale));
  QApplication app(argc, argv);
  TestButSamScaled test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_butsam_scaled.moc"
