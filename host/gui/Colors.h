// Colours as the host stores them: a Long in 0x00BBGGRR order, where
// 0x800000xx names the host's system colour number xx. System colours come
// from the host's fixed classic scheme (grey 3-D faces, white windows, black
// text), so a face looks the same on every desktop theme and pixel checks do
// not depend on the palette of the machine.
#pragma once

#include <QColor>
#include <QRgb>
#include <cstdint>

namespace host {

// Signed, as a property bag stores it: system colours are negative.
using Color = std::int32_t;

constexpr Color SystemColor(int index) {
  return static_cast<Color>(0x80000000u | (static_cast<std::uint32_t>(index) & 0xFFu));
}

// True for 0x800000xx values; any other high byte is a plain colour.
constexpr bool IsSystemColor(Color value) {
  return (static_cast<std::uint32_t>(value) & 0xFF000000u) == 0x80000000u;
}

inline constexpr Color vbWindowBackground = SystemColor(5);
inline constexpr Color vbWindowText = SystemColor(8);
inline constexpr Color vbButtonFace = SystemColor(15);
inline constexpr Color vbButtonShadow = SystemColor(16);
inline constexpr Color vbButtonText = SystemColor(18);
inline constexpr Color vb3DHighlight = SystemColor(20);
inline constexpr Color vb3DDKShadow = SystemColor(21);
inline constexpr Color vb3DLight = SystemColor(22);

// The opaque 0xFFRRGGBB pixel a colour stands for. An unknown system colour
// gives black, as the system does; any other value keeps its low 24 bits,
// so -1 gives white.
QRgb ToRgb(Color value);

// The same as a QColor, for painting.
QColor ToQColor(Color value);

// 0x00BBGGRR of a pixel; its alpha is dropped.
Color FromRgb(QRgb pixel);

}  // namespace host
