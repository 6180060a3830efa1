// Focus frame, prefix text, pixel reading and rounding over Qt painting.
#include "controls/ButSam/draw/WinDraw.h"

#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>

namespace butsam {
namespace {

// Inverts one pixel when it lies on the frame's dot pattern. The pattern is
// fixed to the image's grid (x + y even), so the dots of adjoining edges line
// up at the corners and a second frame undoes the first.
inline void invertDot(QImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height() || ((x + y) & 1) != 0)
    return;
  QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
  line[x] ^= 0x00FFFFFFu;
}

QString leftChars(const QString& text, int length) {
  // 0 stands for "the whole text", as in the system call; so does any
  // length beyond it.
  if (length <= 0 || length >= text.size())
    return text;
  return text.left(length);
}

}  // namespace

bool DrawFocusRect(QImage& image, const Rect& rect) {
  if (image.isNull())
    return false;
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top)
    return true;
  if (image.format() != QImage::Format_RGB32)
    image = image.convertToFormat(QImage::Format_RGB32);
  const int left = rect.Left, top = rect.Top;
  const int right = rect.Right - 1, bottom = rect.Bottom - 1;  // inclusive
  // Only the part of each edge inside the image is walked.
  const int x0 = std::max(left, 0), x1 = std::min(right, image.width() - 1);
  for (int x = x0; x <= x1; ++x) {
    invertDot(image, x, top);
    if (bottom != top)
      invertDot(image, x, bottom);
  }
  const int y0 = std::max(top + 1, 0), y1 = std::min(bottom - 1, image.height() - 1);
  for (int y = y0; y <= y1; ++y) {
    invertDot(image, left, y);
    if (right != left)
      invertDot(image, right, y);
  }
  return true;
}

namespace {

// The focus frame at the device resolution: a dotted line as thick as a
// pixel of the surface is (in whole device pixels), dots as long as that,
// inverted, so that a second frame again removes the first.
void deviceFocusRect(QImage& image, double ratio, const Rect& rect) {
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top)
    return;
  auto at = [ratio](int v) { return int(std::lround(v * ratio)); };
  const int dot = std::max(1, int(std::floor(ratio)));
  const int left = at(rect.Left), top = at(rect.Top), right = at(rect.Right), bottom = at(rect.Bottom);
  auto invert = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height() || ((x / dot + y / dot) & 1) != 0)
      return;
    reinterpret_cast<QRgb*>(image.scanLine(y))[x] ^= 0x00FFFFFFu;
  };
  // Each pixel of the frame once: the top and bottom bands whole, the
  // sides between them.
  const int band = std::min(dot, std::max(1, (bottom - top) / 2));
  const int side = std::min(dot, std::max(1, (right - left) / 2));
  for (int y = top; y < bottom; ++y) {
    const bool edgeRow = y < top + band || y >= bottom - band;
    for (int x = left; x < right; ++x)
      if (edgeRow || x < left + side || x >= right - side)
        invert(x, y);
  }
}

}  // namespace

bool DrawFocusRect(Surface& dc, const Rect& rect) {
  if (!DrawFocusRect(dc.image(), rect))
    return false;
  if (dc.hasDeviceImage())
    deviceFocusRect(dc.deviceImage(), dc.devicePixelRatio(), rect);
  return true;
}

PrefixText ParsePrefixText(const QString& text) {
  PrefixText out;
  out.Text.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c != u'&') {
      out.Text.append(c);
      continue;
    }
    if (++i >= text.size())
      break;  // a lone "&" at the end stands before nothing
    if (text.at(i) == u'&') {
      out.Text.append(u'&');
      continue;
    }
    out.Underlined.append(int(out.Text.size()));
    out.Text.append(text.at(i));
    // A character outside the basic plane is two code units: keep them together.
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
      out.Text.append(text.at(++i));
  }
  return out;
}

StateTextLayout LayoutStateText(const Surface& dc, const QString& text, int length, int x, int y, int width,
                                int height, std::uint32_t flags) {
  StateTextLayout layout;
  const QString given = leftChars(text, length);
  QList<int> underlined;
  if ((flags & 0x000Fu) == DST_PREFIXTEXT) {
    PrefixText parsed = ParsePrefixText(given);
    layout.Text = std::move(parsed.Text);
    if (!(flags & DSS_HIDEPREFIX))
      underlined = std::move(parsed.Underlined);
  } else {
    layout.Text = given;
  }

  const QFontMetricsF metrics = dc.fontMetrics();
  const double textWidth = metrics.horizontalAdvance(layout.Text);
  const double textHeight = dc.TextAscent() + dc.TextDescent();
  layout.Box = QRectF(x, y, width > 0 ? width : textWidth, height > 0 ? height : textHeight);
  const double left = (flags & DSS_RIGHT) ? layout.Box.right() - textWidth : layout.Box.left();
  layout.TextTopLeft = QPointF(left, layout.Box.top());
  layout.Baseline = layout.Box.top() + dc.TextAscent();

  // The underline runs under the whole advance of its character, on a
  // whole pixel row just below the base line, at least one pixel thick.
  const double top = std::floor(layout.Baseline + std::max(1.0, std::round(metrics.underlinePos()))) - 1;
  const double thickness = std::max(1.0, std::round(metrics.lineWidth()));
  for (const int index : underlined) {
    const int units = (layout.Text.at(index).isHighSurrogate() && index + 1 < layout.Text.size()) ? 2 : 1;
    const double from = left + metrics.horizontalAdvance(layout.Text.left(index));
    const double to = left + metrics.horizontalAdvance(layout.Text.left(index + units));
    layout.Underlines.append(QRectF(QPointF(std::round(from), top), QPointF(std::round(to), top + thickness)));
  }
  return layout;
}

bool DrawStateA(Surface& dc, const QString& text, int length, int x, int y, int width, int height,
                std::uint32_t flags) {
  if (dc.image().isNull())
    return false;
  const StateTextLayout layout = LayoutStateText(dc, text, length, x, y, width, height, flags);
  if (layout.Text.isEmpty())
    return true;
  // A text that lies wholly off the image (a far-off offset) is clipped
  // here: the painter's fixed-point coordinates cannot hold such places.
  // Glyphs may overhang their advance a little; a line height all round
  // holds that and the embossed copy.
  const double m = layout.Box.height() + 1;
  const QRectF ink = layout.Box.united(QRectF(layout.TextTopLeft, layout.Box.size())).adjusted(-m, -m, m, m);
  if (!ink.intersects(QRectF(QPointF(0, 0), QSizeF(dc.image().size()))))
    return true;
  if (dc.image().format() != QImage::Format_RGB32)
    dc.image() = dc.image().convertToFormat(QImage::Format_RGB32);

  // The same text on the pixel image and, at the screen's resolution, on
  // the device image: there the painter places it in the surface's pixels
  // and draws the letters with the device's own pixels.
  auto paintOn = [&](QImage& image) {
    QPainter painter(&image);
    painter.setFont(dc.qfont());
    auto drawAt = [&](QPointF shift, const QColor& color) {
      painter.setPen(color);
      painter.drawText(QPointF(layout.TextTopLeft.x(), layout.Baseline) + shift, layout.Text);
      for (const QRectF& line : layout.Underlines)
        painter.fillRect(line.translated(shift), color);
    };
    if (flags & DSS_DISABLED) {
      // Embossed: a light copy below and to the right shows through as the
      // lit edge of a text pressed into the face.
      drawAt(QPointF(1, 1), host::ToQColor(host::vb3DHighlight));
      drawAt(QPointF(0, 0), host::ToQColor(host::vbButtonShadow));
    } else {
      drawAt(QPointF(0, 0), host::ToQColor(dc.ForeColor()));
    }
  };
  paintOn(dc.image());
  if (dc.hasDeviceImage())
    paintOn(dc.deviceImage());
  return true;
}

host::Color GetPixel(const QImage& image, int x, int y) {
  if (image.isNull() || x < 0 || y < 0 || x >= image.width() || y >= image.height())
    return CLR_INVALID;
  return host::FromRgb(image.pixel(x, y));
}

host::Color GetPixel(const Surface& dc, int x, int y) { return GetPixel(dc.image(), x, y); }

int RoundHalfEven(double value) {
  if (!std::isfinite(value))
    return 0;
  value = std::clamp(value, double(INT_MIN), double(INT_MAX));
  const double below = std::floor(value);
  const double rest = value - below;
  double whole = rest < 0.5 ? below : rest > 0.5 ? below + 1 : below;
  if (rest == 0.5 && std::fmod(below, 2.0) != 0)
    whole = below + 1;  // a half goes to the even neighbour
  return static_cast<int>(std::clamp(whole, double(INT_MIN), double(INT_MAX)));
}

}  // namespace butsam
