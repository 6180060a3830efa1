#include "FrameOptions.h"

#include "app/frame/Frame.h"
#include "serial/Digits.h"

namespace cli {
namespace {

QString foldName(QString text) {
  text = text.trimmed().toLower();
  text.replace(QChar(0x0451), QChar(0x0435));  // ё is often typed as е
  text.remove(u' ');
  text.remove(u'-');
  text.remove(u'_');
  return text;
}

}  // namespace

std::optional<QString> ParseAddress(const QString& text) {
  const QString upper = text.trimmed().toUpper();
  if (upper.size() == 2 && upper[0] == u'D' && upper[1] >= u'0' && upper[1] <= u'9')
    return upper;
  return std::nullopt;
}

std::optional<int> ParseColour(const QString& text) {
  if (const std::optional<int> code = ParseNumber(text, 1, 7))
    return *code - 1;
  static const char* const english[] = {"red", "green", "yellow", "blue", "purple", "lightblue", "white"};
  const QString folded = foldName(text);
  const QStringList russian = frame::ColorNames();
  for (int i = 0; i < 7; ++i) {
    if (folded == QLatin1String(english[i]) || folded == foldName(russian[i]))
      return i;
  }
  return std::nullopt;
}

std::optional<int> ParseNumber(const QString& text, int low, int high) {
  const std::optional<int> n = serial::ParseDigits(QStringView(text).trimmed(), 9);
  if (!n || *n < low || *n > high)
    return std::nullopt;
  return n;
}

QString ComposeFrameText(const FrameFields& fields) {
  return frame::ComposeFrame(fields.address, frame::ColorCode(fields.colourPosition),
                             frame::PlacesCode(QString::number(fields.places)).value_or(QString()),
                             frame::BrightnessCode(QString::number(fields.brightness)).value_or(QString()));
}

}  // namespace cli
