/*
 * Turns command-line text into checked numbers. A colour is tried as a number first, then as a
 * folded name against both name lists; text that fits neither gives nullopt.
 */
#include "FrameOptions.h"

#include "protocol/BoardFrame.h"
#include "serial/Digits.h"

namespace cli {
namespace {

// Both sides of a name comparison pass through here. Lower-casing comes first so that the
// replacement below catches a capital Ё too.
QString foldName(QString text) {
  text = text.trimmed().toLower();
  text.replace(QChar(0x0451), QChar(0x0435));  // ё is often typed as е
  text.remove(u' ');
  text.remove(u'-');
  text.remove(u'_');
  return text;
}

}  // namespace

std::optional<int> ParseColour(const QString& text) {
  if (const std::optional<int> code = ParseNumber(text, protocol::MinColour, protocol::MaxColour))
    return code;
  const QString folded = foldName(text);
  for (int code = protocol::MinColour; code <= protocol::MaxColour; ++code) {
    if (folded == foldName(protocol::ColourName(code)) || folded == foldName(protocol::RussianColourName(code)))
      return code;
  }
  return std::nullopt;
}

std::optional<int> ParseNumber(const QString& text, int low, int high) {
  const std::optional<int> n = serial::ParseDigits(QStringView(text).trimmed(), 9);
  if (!n || *n < low || *n > high)
    return std::nullopt;
  return n;
}

}  // namespace cli
