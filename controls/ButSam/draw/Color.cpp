// Conversions of stored colours; the system colour table is the host's.
#include "controls/ButSam/draw/Color.h"

#include "host/gui/Colors.h"

namespace butsam {

QRgb OleToRgb(OleColor value) { return host::OleRgb(static_cast<std::uint32_t>(value)); }

QColor OleToColor(OleColor value) { return QColor::fromRgb(OleToRgb(value)); }

OleColor RgbToOle(QRgb pixel) { return static_cast<OleColor>(host::ToOleColor(QColor::fromRgb(pixel))); }

}  // namespace butsam
