/*
 * Converts between 32-bit colour numbers and QColor. A number with SystemColorFlag set picks a
 * palette role by its low byte; one without it holds red, green and blue from the low byte up.
 */
#include "Colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace host {

QColor OleColor(std::uint32_t value) {
  if (value & SystemColorFlag) {
    // Without a QGuiApplication there is no application palette to ask, so a default-built one
    // serves.
    const QPalette palette = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                 ? QGuiApplication::palette()
                                 : QPalette();
    switch (value & 0xFFu) {
      case 5:  return palette.color(QPalette::Base);        // window background
      case 8:  return palette.color(QPalette::Text);        // window text
      case 15: return palette.color(QPalette::Button);      // button face
      case 16: return palette.color(QPalette::Dark);        // button shadow
      case 18: return palette.color(QPalette::ButtonText);  // button text
      case 20: return palette.color(QPalette::Light);       // 3-D highlight
      case 21: return palette.color(QPalette::Shadow);      // 3-D dark shadow
      default: return palette.color(QPalette::Window);
    }
  }
  return QColor(int(value & 0xFFu), int((value >> 8) & 0xFFu), int((value >> 16) & 0xFFu));
}

std::uint32_t ToOleColor(const QColor& color) {
  // Alpha is dropped: red 1, green 2, blue 3 gives 0x030201.
  return std::uint32_t(color.red()) | (std::uint32_t(color.green()) << 8) |
         (std::uint32_t(color.blue()) << 16);
}

}  // namespace host
