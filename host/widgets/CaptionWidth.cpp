/*
 * Measures a caption in the system's title font, forced to bold, and adds CaptionRoom in pixels.
 */
#include "CaptionWidth.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>

namespace host {

int WidthForCaption(const QString& caption) {
  QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  titleFont.setBold(true);
  return QFontMetrics(titleFont).horizontalAdvance(caption) + CaptionRoom;
}

}  // namespace host
