#include "FrameText.h"

#include <algorithm>

namespace protocol {
namespace {

constexpr char16_t HexDigits[] = u"0123456789ABCDEF";

// The value of one upper-case hexadecimal digit, or -1 for any other
// character: lower case is no digit in a frame text.
int hexDigit(QChar c) {
  if (c >= u'0' && c <= u'9')
    return c.unicode() - u'0';
  if (c >= u'A' && c <= u'F')
    return 10 + (c.unicode() - u'A');
  return -1;
}

}  // namespace

std::optional<int> PieceValue(QStringView piece) {
  if (piece.size() > 2)
    return std::nullopt;
  int value = 0;
  for (const QChar c : piece) {
    const int digit = hexDigit(c);
    if (digit < 0)
      return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

TextConversion TextToBytes(QStringView text) {
  TextConversion c;
  const qsizetype pieces = text.isEmpty() ? 0 : (text.size() - 1) / 3 + 1;
  c.bytes.reserve(std::min<qsizetype>(pieces, MaxTextPieces + 1));
  auto fail = [&](TextConversion::Failure failure, qsizetype at) {
    c.failure = failure;
    c.failedAt = at;
    c.failedPiece = text.mid(at, 2).toString();
    return c;
  };
  for (qsizetype p = 0; p < text.size(); p += 3) {
    const std::optional<int> value = PieceValue(text.mid(p, 2));
    if (!value)
      return fail(TextConversion::Failure::NotHex, p);
    c.bytes.append(char(*value));
    if (c.bytes.size() > MaxTextPieces)
      return fail(TextConversion::Failure::Overflow, p);
  }
  return c;
}

QString HexText(QByteArrayView bytes) {
  QString out;
  out.reserve(bytes.size() * 3);
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (i > 0)
      out += u' ';
    const auto b = quint8(bytes[i]);
    out += QChar(HexDigits[b >> 4]);
    out += QChar(HexDigits[b & 0xF]);
  }
  return out;
}

}  // namespace protocol
