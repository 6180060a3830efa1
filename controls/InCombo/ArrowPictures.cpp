#include "ArrowPictures.h"

namespace incombo {
namespace {

// First and last chevron column of each chevron row; the rows with two
// ranges are the arms of the V before they meet.
struct Span {
  int from, to;
};
struct ChevronRow {
  int row;
  Span left, right;  // right.from > right.to: no second range
};

constexpr ChevronRow Chevron[] = {
    {6, {4, 4}, {10, 10}}, {7, {3, 5}, {9, 11}}, {8, {4, 6}, {8, 10}},
    {9, {5, 9}, {1, 0}},   {10, {6, 8}, {1, 0}}, {11, {7, 7}, {1, 0}},
};

QRgb mix(QRgb a, QRgb b, double t) {
  auto channel = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
  return qRgb(channel(qRed(a), qRed(b)), channel(qGreen(a), qGreen(b)), channel(qBlue(a), qBlue(b)));
}

bool onRim(int x, int y) { return x == 0 || y == 0 || x == ArrowWidth - 1 || y == ArrowHeight - 1; }

void drawChevron(QImage& image) {
  for (int y = 0; y < ArrowHeight; ++y)
    for (int x = 0; x < ArrowWidth; ++x)
      if (IsChevronPixel(x, y))
        image.setPixel(x, y, ChevronColor);
}

}  // namespace

bool IsChevronPixel(int x, int y) {
  for (const ChevronRow& r : Chevron) {
    if (r.row != y)
      continue;
    return (x >= r.left.from && x <= r.left.to) || (x >= r.right.from && x <= r.right.to);
  }
  return false;
}

QImage NormalArrowImage() {
  // A soft vertical fade; the rim is the row's fill a quarter of the way to white.
  const QRgb top = qRgb(0xC1, 0xD1, 0xF7);
  const QRgb bottom = qRgb(0xB4, 0xCB, 0xF9);
  QImage image(ArrowWidth, ArrowHeight, QImage::Format_RGB32);
  for (int y = 0; y < ArrowHeight; ++y) {
    const QRgb fill = mix(top, bottom, double(y) / (ArrowHeight - 1));
    const QRgb rim = mix(fill, qRgb(255, 255, 255), 0.25);
    for (int x = 0; x < ArrowWidth; ++x)
      image.setPixel(x, y, onRim(x, y) ? rim : fill);
  }
  drawChevron(image);
  return image;
}

QImage HoverArrowImage() {
  // Paler fade inside a solid frame; the fade spans the inner rows only.
  const QRgb top = qRgb(0xD3, 0xDF, 0xF9);
  const QRgb bottom = qRgb(0xC8, 0xD9, 0xFA);
  const QRgb frame = qRgb(0xAB, 0xC1, 0xF4);
  QImage image(ArrowWidth, ArrowHeight, QImage::Format_RGB32);
  for (int y = 0; y < ArrowHeight; ++y) {
    const QRgb fill = mix(top, bottom, double(y - 1) / (ArrowHeight - 3));
    for (int x = 0; x < ArrowWidth; ++x)
      image.setPixel(x, y, onRim(x, y) ? frame : fill);
  }
  drawChevron(image);
  return image;
}

}  // namespace incombo
