// The frame's text form and the one conversion between text and bytes that
// every program uses: the window's send, kalden send, serve's frame lines
// and the decoding of a frame given as text all read a text here, and
// HexText writes bytes the way the frame box shows them.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace protocol {

// A text converts by the port's own rule: pieces of one or two upper-case
// hex digits at offsets 0, 3, 6, ..., the characters between them never
// looked at, and at most this many pieces (the port counts them in eight
// bits).
inline constexpr int MaxTextPieces = 255;

// What a text converted to, or where and why it stopped.
struct TextConversion {
  enum class Failure {
    None,
    NotHex,    // a piece is not one or two upper-case hex digits
    Overflow,  // more than MaxTextPieces pieces
  };
  Failure failure = Failure::None;
  // The pieces read, in order. After NotHex, those before the failing
  // piece; after Overflow, MaxTextPieces + 1 of them, since the piece that
  // overflows the count is read before the count is raised.
  QByteArray bytes;
  qsizetype failedAt = -1;  // offset of the piece that failed
  QString failedPiece;      // that piece, as it stands in the text

  bool ok() const { return failure == Failure::None; }
};

// The bytes of a text by the port's rule. The empty text converts, to no
// bytes; so does a text of separators at the end ("FF " gives FF).
TextConversion TextToBytes(QStringView text);

// The value of one piece: at most two characters from "0".."9" and the
// upper-case "A".."F", the first the high digit ("D0" gives 208, "F" 15,
// no digits 0). std::nullopt for any other character, lower case and
// digits of other scripts included, or for a longer text.
std::optional<int> PieceValue(QStringView piece);

// Two upper-case hex digits per byte, one space between: "FF D0 02".
QString HexText(QByteArrayView bytes);

}  // namespace protocol
