// Frame text to bytes: the text of the frame box is cut into two-character
// pieces at offsets 0, 3, 6, ...; each piece is read as upper-case hex. The
// characters between pieces are never looked at, so any separator passes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>

namespace serial {

inline constexpr int PortBufferSize = 256;
using PortBufferArray = std::array<std::uint8_t, PortBufferSize>;

// The decimal text of the value of s, read as hex digits with the most
// significant first ("D0" gives "208"). Only "0".."9" and the upper-case
// "A".."F" are digits; any other character gives std::nullopt.
std::optional<QString> HexToDec(QStringView s);

struct FrameConversion {
  enum class Failure { None, NotHex, Overflow };
  Failure failure = Failure::None;
  int count = 0;            // bytes stored (valid also after a failure)
  qsizetype failedAt = -1;  // offset of the piece that failed
  QString failedPiece;

  bool ok() const { return failure == Failure::None; }
};

// Stores the bytes of text in buffer from index 0 and counts them. Bytes the
// conversion does not reach keep what was there before. A 256th piece is
// still stored at index 255, but then the count overflows and it fails.
FrameConversion ConvertFrameText(QStringView text, PortBufferArray& buffer);

// The bytes of text, or an empty array when the conversion fails (the empty
// text also gives none: in both cases nothing is sent). The board frame's
// own conversion, which follows the same rule; the fuzz target holds the
// two to it.
QByteArray FrameTextToBytes(QStringView text);

}  // namespace serial
