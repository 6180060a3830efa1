#include "Frame.h"

namespace frame {
namespace {

std::optional<QString> upperHex(const QString& decimalText) {
  bool ok = false;
  const qlonglong value = decimalText.toLongLong(&ok, 10);
  if (!ok || value < 0)
    return std::nullopt;
  return QString::number(value, 16).toUpper();
}

QStringList numbers(int from, int to) {
  QStringList out;
  out.reserve(to - from + 1);
  for (int i = from; i <= to; ++i)
    out << QString::number(i);
  return out;
}

}  // namespace

QStringList ColorNames() {
  return {QStringLiteral("Красный"), QStringLiteral("Зелёный"),   QStringLiteral("Жёлтый"),
          QStringLiteral("Синий"),   QStringLiteral("Пурпурный"), QStringLiteral("Голубой"),
          QStringLiteral("Белый")};
}

QStringList AddressItems() {
  QStringList out;
  for (int i = 0; i <= 9; ++i)
    out << QStringLiteral("D") + QString::number(i);
  return out;
}

QStringList BrightnessItems() { return numbers(1, 250); }
QStringList PlacesItems() { return numbers(0, 1200); }

QString ColorCode(int position) { return QStringLiteral("0") + QString::number(position + 1); }

std::optional<QString> BrightnessCode(const QString& text) {
  const auto hex = upperHex(text);
  if (!hex)
    return std::nullopt;
  return hex->size() == 2 ? *hex : QStringLiteral("0") + *hex;
}

std::optional<QString> PlacesCode(const QString& text) {
  const auto hex = upperHex(text);
  if (!hex)
    return std::nullopt;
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
