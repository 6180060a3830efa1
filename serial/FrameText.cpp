#include "FrameText.h"

#include <cmath>

#include "protocol/FrameText.h"

namespace serial {

namespace {

// The value of one upper-case hexadecimal digit, or -1 for any other
// character: lower case is no digit here.
int hexDigit(QChar c) {
  if (c >= u'A' && c <= u'F')
    return 10 + (c.unicode() - u'A');
  if (c >= u'0' && c <= u'9')
    return c.unicode() - u'0';
  return -1;
}

}  // namespace

std::optional<QString> HexToDec(QStringView s) {
  // Summed in double precision, as the text form of the value is what the
  // caller converts further.
  double sum = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const int digit = hexDigit(s[s.size() - 1 - i]);
    if (digit < 0)
      return std::nullopt;
    sum += digit * std::pow(16.0, static_cast<double>(i));
  }
  return QString::number(sum, 'f', 0);
}

namespace {

// What HexToDec and the number read back from its text make of a piece of
// at most two characters, without the text between: every such sum is a
// whole number below 256, so the text form adds nothing. -1 for a piece
// HexToDec refuses.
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

FrameConversion ConvertFrameText(QStringView text, PortBufferArray& buffer) {
  FrameConversion result;
  const qsizetype length = text.size();
  unsigned counter = 0;  // stands for the 8-bit counter: 256 is its overflow
  for (qsizetype p = 0; p <= length - 1; p += 3) {
    const QStringView piece = text.mid(p, 2);
    const int value = pieceValue(piece);
    if (value < 0) {
      result.failure = FrameConversion::Failure::NotHex;
      result.failedAt = p;
      result.failedPiece = piece.toString();
      return result;
    }
    buffer[counter] = static_cast<std::uint8_t>(value);
    if (counter == PortBufferSize - 1) {
      result.count = PortBufferSize;
      result.failure = FrameConversion::Failure::Overflow;
      result.failedAt = p;
      result.failedPiece = piece.toString();
      return result;
    }
    ++counter;
    result.count = static_cast<int>(counter);
  }
  return result;
}

QByteArray FrameTextToBytes(QStringView text) {
  const protocol::TextConversion converted = protocol::TextToBytes(text);
  return converted.ok() ? converted.bytes : QByteArray();
}

}  // namespace serial
