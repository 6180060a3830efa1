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

QRgb OleRgb(std::uint32_t value) {
  // Only the high byte 0x80 names a system colour; any other high byte is ignored.
  if ((value & 0xFF000000u) == SystemColorFlag) {
    const std::uint32_t index = value & 0xFFu;
    return 0xFF000000u | (index < kSystemColors.size() ? kSystemColors[index] : 0u);
  }
  // 0x00BBGGRR to 0xAARRGGBB.
  return qRgb(int(value & 0xFFu), int((value >> 8) & 0xFFu), int((value >> 16) & 0xFFu));
}

QColor OleColor(std::uint32_t value) { return QColor::fromRgb(OleRgb(value)); }

std::uint32_t ToOleColor(const QColor& color) {
  return std::uint32_t(color.red()) | (std::uint32_t(color.green()) << 8) |
         (std::uint32_t(color.blue()) << 16);
}

}  // namespace host
