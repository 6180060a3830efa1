// The two pictures of the pick list's arrow button, drawn in code: a downward
// chevron on a light-blue fill, one for the resting look and a paler one,
// framed, for when the pointer is over the arrow. Both are 15 x 17 pixels and
// fully opaque.
#pragma once

#include <QImage>
#include <QRgb>

namespace incombo {

inline constexpr int ArrowWidth = 15;
inline constexpr int ArrowHeight = 17;
inline constexpr QRgb ChevronColor = 0xFF4D6185;

// True where the chevron covers pixel (x, y) of the 15 x 17 grid.
bool IsChevronPixel(int x, int y);

QImage NormalArrowImage();
QImage HoverArrowImage();

}  // namespace incombo
