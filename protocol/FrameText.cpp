#include "FrameText.h"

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

// The value of a piece of at most two characters, or -1.
int pieceValue(QStringView piece) {
  int value = 0;
  for (const QChar c : piece) {
    const int digit = hexDigit(c);
    if (digit < 0)
      return -1;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

std::optional<int> PieceValue(QStringView piece) {
  if (piece.size() > 2)
    return std::nullopt;
  const int value = pieceValue(piece);
  return value < 0 ? std::nullopt : std::optional<int>(value);
}

TextConversion TextToBytes(QStringView text) {
  // Read into a buffer of the largest count the rule allows and copied out
  // once: the conversion runs for every frame a program sends.
  char read[MaxTextPieces + 1];
  int count = 0;
  TextConversion c;
  // The characters at offsets 2, 5, 8, ... stand between the pieces and
  // are never looked at.
  const qsizetype length = text.size();
  for (qsizetype p = 0; p < length; p += 3) {
    const int value = pieceValue(text.mid(p, 2));
    if (value < 0) {
      c.failure = TextConversion::Failure::NotHex;
    } else {
      read[count++] = char(value);
      if (count > MaxTextPieces)
        c.failure = TextConversion::Failure::Overflow;
    }
    if (!c.ok()) {
      c.failedAt = p;
      c.failedPiece = text.mid(p, 2).toString();
      break;
    }
  }
  c.bytes = QByteArray(read, count);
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
