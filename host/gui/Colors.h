// Colours as the host stores them: 0x00BBGGRR, or 0x800000xx for the host's
// system colour number xx.
#pragma once

#include <QColor>
#include <cstdint>

namespace host {

inline constexpr std::uint32_t SystemColorFlag = 0x80000000u;
inline constexpr std::uint32_t vbWindowBackground = 0x80000005u;
inline constexpr std::uint32_t vbWindowText = 0x80000008u;
inline constexpr std::uint32_t vbButtonText = 0x80000012u;

// The colour a value stands for, as 0xFFRRGGBB; system colours come from
// the host's fixed classic scheme (grey 3-D faces, white windows, black
// text), so a face looks the same whatever the desktop theme.
QRgb OleRgb(std::uint32_t value);
QColor OleColor(std::uint32_t value);

// 0x00BBGGRR of a plain colour.
std::uint32_t ToOleColor(const QColor& color);

}  // namespace host
