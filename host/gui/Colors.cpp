#include "Colors.h"

#include <array>

namespace host {
namespace {

// 0xRRGGBB per system colour index, the long-standing standard desktop
// scheme: grey 3-D faces, white windows, black texts.
constexpr std::array<QRgb, 31> kSystemColors = {
    0xD4D0C8,  //  0 scroll bars
    0x3A6EA5,  //  1 desktop
    0x0A246A,  //  2 active title bar
    0x808080,  //  3 inactive title bar
    0xD4D0C8,  //  4 menu bar
    0xFFFFFF,  //  5 window background
    0x000000,  //  6 window frame
    0x000000,  //  7 menu text
    0x000000,  //  8 window text
    0xFFFFFF,  //  9 title bar text
    0xD4D0C8,  // 10 active border
    0xD4D0C8,  // 11 inactive border
    0x808080,  // 12 application workspace
    0x0A246A,  // 13 highlight
    0xFFFFFF,  // 14 highlight text
    0xD4D0C8,  // 15 button face
    0x808080,  // 16 button shadow
    0x808080,  // 17 grey text
    0x000000,  // 18 button text
    0xD4D0C8,  // 19 inactive title bar text
    0xFFFFFF,  // 20 3-D highlight
    0x404040,  // 21 3-D dark shadow
    0xD4D0C8,  // 22 3-D light
    0x000000,  // 23 tool tip text
    0xFFFFE1,  // 24 tool tip background
    0x000000,  // 25 (no colour)
    0x000080,  // 26 hot-tracked item
    0xA6CAF0,  // 27 active title gradient
    0xC0C0C0,  // 28 inactive title gradient
    0x316AC5,  // 29 menu highlight
    0xD4D0C8,  // 30 menu bar
};

}  // namespace

QRgb ToRgb(Color value) {
  if (IsSystemColor(value)) {
    const std::uint32_t index = static_cast<std::uint32_t>(value) & 0xFFu;
    return 0xFF000000u | (index < kSystemColors.size() ? kSystemColors[index] : 0u);
  }
  // 0x00BBGGRR to 0xAARRGGBB.
  return qRgb(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QColor ToQColor(Color value) { return QColor::fromRgb(ToRgb(value)); }

Color FromRgb(QRgb pixel) { return qRed(pixel) | (qGreen(pixel) << 8) | (qBlue(pixel) << 16); }

}  // namespace host
