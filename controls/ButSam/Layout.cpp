// Placement rules of the skinned button's face.
#include "controls/ButSam/Layout.h"

#include <algorithm>
#include <limits>

#include "controls/ButSam/Record.h"
#include "controls/ButSam/draw/WinDraw.h"

namespace butsam {

int AddClamped(qint64 a, qint64 b) {
  // The sum is formed in 64 bits, so two int-sized operands cannot overflow before the clamp: 6 +
  // 2147483647 gives 2147483647.
  return int(std::clamp<qint64>(a + b, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

qint32 ApplyToggleRule(qint32 buttonStyle, qint32 buttonValue, qint32 requested) {
  if (buttonStyle != 1)
    return requested;
  // Being switched on outranks the request, so even Disabled is drawn as Down.
  if (buttonValue == 0)
    return Down;
  return requested == Over ? Over : Up;
}

QPoint PicturePosition(qint32 buttonForm, double height, int pictureHeight, qint32 state, int offsetX,
                       int offsetY) {
  // Height 20 with a 16-pixel picture gives 10 - 8 = 2, kept in form 2 but raised to 6 otherwise.
  const int centred = IntDiv(RoundHalfEven(height), 2) - IntDiv(pictureHeight, 2);
  int x = 0;
  int y = 0;
  if (buttonForm == 2) {
    x = 0;
    y = centred < 0 ? 0 : centred;
  } else {
    x = 6;
    y = centred < 6 ? 6 : centred;
  }
  // Shifting after the minimum is applied lets a pressed picture at the margin move from 6 to 7.
  if (state == Down) {
    ++x;
    ++y;
  }
  return {AddClamped(x, offsetX), AddClamped(y, offsetY)};
}

QString MeasuringText(const QString& caption) {
  QString text = caption;
  const qsizetype amp = text.indexOf(QLatin1Char('&'));
  if (amp >= 0)
    text.remove(amp, 1);
  return text;
}

QPoint CaptionPosition(const CaptionInput& in) {
  // Without a drawn picture, this -1 cancels the later ++x, so a press moves the caption only
  // downwards.
  const int p = (in.state == Down && in.pictureSet) ? -1 : 0;
  int x = 0;
  if (in.pictureDrawn) {
    // Centred in the strip between the picture's right edge and the face's.
    const int r = RoundHalfEven(double(AddClamped(qint64(p) + in.pictureLeft, in.pictureWidth)));
    // Halving width + r gives the strip's midpoint: width 100, r 22 and text 40 give 61 - 20 = 41.
    x = IntDiv(RoundHalfEven(in.width + r), 2) - IntDiv(in.textWidth, 2);
  } else {
    x = p + (IntDiv(RoundHalfEven(in.width), 2) - IntDiv(in.textWidth, 2));
  }
  int y = IntDiv(RoundHalfEven(in.height), 2) - IntDiv(in.textHeight, 2);
  if (in.state == Down) {
    ++x;
    ++y;
  }
  return {x, y};
}

std::optional<QChar> AccessKeyFromCaption(const QString& caption) {
  qsizetype p = caption.indexOf(QLatin1Char('&'));
  while (p >= 0) {
    if (p + 1 >= caption.size())
      return QChar();  // a trailing "&" names no key: it clears the old one
    const QChar next = caption.at(p + 1);
    if (next != QLatin1Char('&'))
      return next;
    // Stepping over both characters makes "A&&&B" yield B.
    p = caption.indexOf(QLatin1Char('&'), p + 2);
  }
  return std::nullopt;
}

}  // namespace butsam
