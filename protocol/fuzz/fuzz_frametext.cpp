// libFuzzer target for the frame-text-to-bytes conversion: any text, read
// both as UTF-8 and as raw UTF-16, converts without a fault, and what it
// gives holds to the conversion's own rule: one byte per piece read, each
// the value of its two digits; a failure names the piece it stopped at,
// and its reason agrees with that piece; what converts comes back from its
// own text form; and decoding the text as a frame refuses it as text
// exactly when it does not convert.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

#include "protocol/BoardFrame.h"
#include "protocol/FrameText.h"

namespace {

using protocol::TextConversion;
using Failure = TextConversion::Failure;

void check(bool condition) {
  if (!condition)
    std::abort();
}

// The value of a piece worked out apart from the conversion: a digit is its
// place in this one string, and nothing else is a digit.
int referenceValue(QStringView piece) {
  static const QString digits = QStringLiteral("0123456789ABCDEF");
  int value = 0;
  for (const QChar c : piece) {
    const qsizetype digit = digits.indexOf(c);
    if (digit < 0)
      return -1;
    value = value * 16 + int(digit);
  }
  return value;
}

void exercise(const QString& text) {
  const TextConversion c = protocol::TextToBytes(text);
  const qsizetype pieces = text.isEmpty() ? 0 : (text.size() - 1) / 3 + 1;

  // Every byte is the value of the piece at its place.
  check(c.bytes.size() <= pieces && c.bytes.size() <= protocol::MaxTextPieces + 1);
  for (qsizetype i = 0; i < c.bytes.size(); ++i)
    check(referenceValue(QStringView(text).mid(i * 3, 2)) == quint8(c.bytes[i]));

  switch (c.failure) {
    case Failure::None:
      check(c.bytes.size() == pieces && pieces <= protocol::MaxTextPieces);
      check(c.failedAt == -1 && c.failedPiece.isEmpty());
      break;
    case Failure::NotHex:
      // It stopped at the first piece that is not hex, and read all before.
      check(c.failedAt >= 0 && c.failedAt < text.size() && c.failedAt % 3 == 0);
      check(c.bytes.size() == c.failedAt / 3);
      check(c.failedPiece == QStringView(text).mid(c.failedAt, 2));
      check(referenceValue(c.failedPiece) < 0 && !protocol::PieceValue(c.failedPiece));
      break;
    case Failure::Overflow:
      // Every piece up to the one too many was hex, and that one was read.
      check(pieces > protocol::MaxTextPieces);
      check(c.bytes.size() == protocol::MaxTextPieces + 1);
      check(c.failedAt == protocol::MaxTextPieces * 3);
      check(c.failedPiece == QStringView(text).mid(c.failedAt, 2));
      break;
  }

  // Decoding the text as a frame refuses it as text exactly when it gives
  // no bytes to decode, and otherwise decodes those bytes.
  const protocol::Decoded decoded = protocol::DecodeText(text);
  const bool notText = !c.ok() || c.bytes.isEmpty();
  check(decoded.refused(protocol::Refusal::NotText) == notText);
  if (notText) {
    check(!decoded.ok() && decoded.refusals.size() == 1);
    return;
  }
  const protocol::Decoded direct = protocol::Decode(c.bytes);
  check(decoded.reasons() == direct.reasons() && decoded.frame == direct.frame);

  // Written as the frame box shows it, the bytes convert to themselves;
  // and a text that was already in that form is given back unchanged.
  const QString shown = protocol::HexText(c.bytes);
  const TextConversion again = protocol::TextToBytes(shown);
  check(again.ok() && again.bytes == c.bytes);
  bool canonical = text.size() == pieces * 3 - 1;
  for (qsizetype p = 2; canonical && p < text.size(); p += 3)
    canonical = text[p] == u' ';
  check(canonical == (shown == text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096)
    return 0;
  exercise(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
  exercise(QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2)));
  return 0;
}
