/*
 * Turns list positions and decimal texts into hex field codes and joins them into the frame text.
 * BrightnessCode and PlacesCode both convert through upperHex and pass its refusal on as
 * std::nullopt. ComposeFrame only joins, so checking belongs to the steps before it.
 */
#include "Frame.h"

#include "protocol/BoardFrame.h"

namespace frame {
namespace {

std::optional<QString> upperHex(const QString& decimalText) {
  bool ok = false;
  const qlonglong value = decimalText.toLongLong(&ok, 10);
  // A minus sign parses well, so negative numbers need their own test.
  if (!ok || value < 0)
    return std::nullopt;
  return QString::number(value, 16).toUpper();
}

}  // namespace

QStringList ColorNames() {
  QStringList out;
  for (int code = protocol::MinColour; code <= protocol::MaxColour; ++code)
    out << protocol::RussianColourName(code);
  return out;
}

QStringList AddressItems() {
  QStringList out;
  for (int digit = protocol::FirstAddress; digit <= protocol::LastAddress; ++digit)
    out << protocol::AddressName(digit);
  return out;
}

QString ColorCode(int position) { return QStringLiteral("0") + QString::number(position + 1); }

std::optional<QString> BrightnessCode(const QString& text) {
  const auto hex = upperHex(text);
  if (!hex)
    return std::nullopt;
  // 10 converts to "A" and becomes "0A"; 250 is "FA" already.
  return hex->size() == 2 ? *hex : QStringLiteral("0") + *hex;
}

std::optional<QString> PlacesCode(const QString& text) {
  const auto hex = upperHex(text);
  if (!hex)
    return std::nullopt;
  // The digit count decides the padding: 1200 is "4B0" and gives "04 B0", 50 is "32" and gives "00
  // 32".
  switch (hex->size()) {
    case 3: return QStringLiteral("0") + hex->left(1) + QLatin1Char(' ') + hex->right(2);
    case 2: return QStringLiteral("00 ") + *hex;
    case 1: return QStringLiteral("00 0") + *hex;
    default: return std::nullopt;
  }
}

QString ComposeFrame(const QString& address, const QString& colorCode, const QString& placesCode,
                     const QString& brightnessCode) {
  return QStringLiteral("FF ") + address + QLatin1Char(' ') + colorCode + QLatin1Char(' ') + placesCode +
         QStringLiteral(" 00 ") + brightnessCode + QStringLiteral(" FD");
}

}  // namespace frame
