// Colours as the button stores them: a Long in 0x00BBGGRR order, where
// 0x800000xx names system colour xx. System colours come from a fixed
// classic table of our own, so that a face looks the same on every desktop
// theme and pixel checks do not depend on the palette of the machine.
#pragma once

#include <QColor>
#include <QRgb>
#include <cstdint>

namespace butsam {

using OleColor = std::int32_t;

// A key colour of -1 asks a routine to take the key from a pixel of its source.
inline constexpr OleColor KeyFromSource = -1;

// What reading a pixel outside an image gives; it equals no pixel's colour.
inline constexpr OleColor CLR_INVALID = -1;

constexpr OleColor SystemColor(int index) {
  return static_cast<OleColor>(0x80000000u | (static_cast<std::uint32_t>(index) & 0xFFu));
}

inline constexpr OleColor vbScrollBars = SystemColor(0);
inline constexpr OleColor vbWindowBackground = SystemColor(5);
inline constexpr OleColor vbWindowText = SystemColor(8);
inline constexpr OleColor vbButtonFace = SystemColor(15);
inline constexpr OleColor vbButtonShadow = SystemColor(16);
inline constexpr OleColor vbGrayText = SystemColor(17);
inline constexpr OleColor vbButtonText = SystemColor(18);
inline constexpr OleColor vb3DHighlight = SystemColor(20);
inline constexpr OleColor vb3DDKShadow = SystemColor(21);
inline constexpr OleColor vb3DLight = SystemColor(22);

// True for 0x800000xx values.
constexpr bool IsSystemColor(OleColor value) {
  return (static_cast<std::uint32_t>(value) & 0xFF000000u) == 0x80000000u;
}

// The opaque 0xFFRRGGBB pixel a colour stands for. System colours come from
// the table (an unknown index gives black, as the system does); any other
// value keeps its low 24 bits, so -1 gives white.
QRgb OleToRgb(OleColor value);

// The same as a QColor, for painting.
QColor OleToColor(OleColor value);

// 0x00BBGGRR of a pixel; its alpha is dropped.
OleColor RgbToOle(QRgb pixel);

}  // namespace butsam
