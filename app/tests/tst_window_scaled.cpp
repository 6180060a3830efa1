// The window at 150 %, offscreen: the pick lists' frames keep all four
// sides, and the send button's caption keeps clear of the button's edges.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/frmSerial.h"
#include "controls/ButSam/ButSam.h"
#include "controls/InCombo/InCombo.h"
#include "host/MsgBox.h"
#include "host/Settings.h"
#include "WindowHome.h"

namespace {

constexpr double Scale = 1.5;
const QRgb FrameColour = qRgb(0x80, 0x80, 0xFF);

// How many of the pixels along a device row (or column) of the image have
// the frame colour, over the middle half of the span.
double share(const QImage& image, bool row, int at, int from, int to) {
  const int a = from + (to - from) / 4, b = to - (to - from) / 4;
  int hits = 0;
  for (int i = a; i < b; ++i) {
    const QRgb p = row ? image.pixel(i, at) : image.pixel(at, i);
    hits += (p & 0xFFFFFF) == (FrameColour & 0xFFFFFF);
  }
  return double(hits) / std::max(1, b - a);
}

// The best share within two device pixels of an expected edge.
double edge(const QImage& image, bool row, int expected, int from, int to) {
  double best = 0;
  for (int at = expected - 2; at <= expected + 2; ++at)
    if (at >= 0 && at < (row ? image.height() : image.width()))
      best = std::max(best, share(image, row, at, from, to));
  return best;
}

}  // namespace

class TestWindowScaled : public QObject {
  Q_OBJECT
  std::unique_ptr<testing::WindowHome> m_home;

 private slots:
  void init() {
    m_home = std::make_unique<testing::WindowHome>();
    QVERIFY(m_home->ok());
  }
  void cleanup() { m_home.reset(); }

  void pickListFramesAreWhole_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"Combo1", "InCombo1", "InCombo2", "InCombo3", "InCombo4"})
      QTest::newRow(name) << QString::fromLatin1(name);
  }
  void pickListFramesAreWhole() {
    QFETCH(QString, name);
    QCOMPARE(qApp->devicePixelRatio(), Scale);
    frmSerial w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QImage image = w.grab().toImage();
    auto* combo = w.findChild<InCombo*>(name);
    QVERIFY(combo);
    // The frame, 1 pixel inside the control's right end, in device pixels.
    const QWidget* frame = combo->findChild<QWidget*>(QStringLiteral("Shape1"));
    QVERIFY(frame);
    const QPoint at = frame->mapTo(&w, QPoint(0, 0));
    const int left = int(at.x() * Scale), top = int(at.y() * Scale);
    const int right = int((at.x() + frame->width()) * Scale) - 1;
    const int bottom = int((at.y() + frame->height()) * Scale) - 1;
    QVERIFY2(edge(image, true, top, left, right) > 0.9, "top edge");
    QVERIFY2(edge(image, true, bottom, left, right) > 0.9, "bottom edge");
    QVERIFY2(edge(image, false, left, top, bottom) > 0.9, "left edge");
    QVERIFY2(edge(image, false, right, top, bottom) > 0.9, "right edge");
  }

  void sendCaptionKeepsClearOfTheEdges() {
    frmSerial w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* button = w.findChild<ButSam*>(QStringLiteral("BTNSend_Click"));
    const QImage face = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb back = face.pixel(2, face.height() / 2);
    int first = -1, last = -1;
    for (int x = 0; x < face.width(); ++x)
      for (int y = 0; y < face.height(); ++y)
        if (qGray(face.pixel(x, y)) < qGray(back) - 60) {
          if (first < 0)
            first = x;
          last = x;
          break;
        }
    QVERIFY(first >= 0);
    const int leftGap = first, rightGap = face.width() - 1 - last;
    QVERIFY2(rightGap >= 3 && leftGap >= 3 && std::abs(leftGap - rightGap) <= 3,
             qPrintable(QStringLiteral("gaps %1 and %2").arg(leftGap).arg(rightGap)));
  }
};

int main(int argc, char* argv[]) {
  qputenv("QT_SCALE_FACTOR", QByteArray::number(Scale));
  QApplication app(argc, argv);
  TestWindowScaled test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_window_scaled.moc"
