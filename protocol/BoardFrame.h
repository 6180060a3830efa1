// The board frame as a value: the eight bytes a board takes (FF, address,
// colour, places high and low, 00, brightness, FD), their ranges, the text
// form ("FF D0 02 00 32 00 FA FD") and the line every board listens at.
// Everything that composes, parses, restores or checks a frame goes through
// here, so the ranges and the refusals are written once.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

#include "protocol/FrameText.h"

namespace protocol {

// The line settings every board listens at; the one place they are written.
inline constexpr char LineSettingsText[] = "2400,n,8,1";
inline QString LineSettings() { return QString::fromLatin1(LineSettingsText); }

inline constexpr int FrameSize = 8;
inline constexpr int StartByte = 0xFF;
inline constexpr int ZeroByte = 0x00;
inline constexpr int EndByte = 0xFD;

// Boards are named D0 to D9; the address byte is 0xD0 + the digit.
inline constexpr int FirstAddress = 0;
inline constexpr int LastAddress = 9;
inline constexpr int AddressCount = LastAddress - FirstAddress + 1;
inline constexpr int AddressBase = 0xD0;
inline constexpr int MinColour = 1;  // red
inline constexpr int MaxColour = 7;  // white
inline constexpr int MinPlaces = 0;
inline constexpr int MaxPlaces = 1200;
inline constexpr int MinBrightness = 1;
inline constexpr int MaxBrightness = 250;

// The colour codes by name; read as bits they mix red, green and blue.
enum Colour : int { Red = 1, Green, Yellow, Blue, Purple, LightBlue, White };

struct BoardFrame {
  int address = FirstAddress;  // the digit of D0 .. D9
  int colour = Green;          // 1 .. 7
  int places = 50;             // 0 .. 1200
  int brightness = 250;        // 1 .. 250
  // The defaults are the window's first start: "FF D0 02 00 32 00 FA FD".

  bool inRange() const;
  QByteArray toBytes() const;
  QString toText() const;
  bool operator==(const BoardFrame&) const = default;
};

// Why bytes or a text are not a board frame. The framing comes first, then
// the fields in the order of their bytes.
enum class Refusal {
  NotText,     // the text does not convert to bytes (or converts to none)
  Length,      // not eight bytes
  Start,       // first byte not FF
  End,         // last byte not FD
  Address,     // not D0 .. D9
  Colour,      // not 1 .. 7
  Places,      // above 1200
  Zero,        // the fixed byte is not 00
  Brightness,  // not 1 .. 250
};

struct Refused {
  Refusal reason;
  QString text;  // as the board prints it: "places 65535 above 1200"
};

struct Decoded {
  std::optional<BoardFrame> frame;  // set exactly when nothing was refused
  QByteArray bytes;                 // what was decoded (the text's bytes)
  QList<Refused> refusals;

  bool ok() const { return frame.has_value(); }
  bool refused(Refusal reason) const;
  QStringList reasons() const;  // the texts, in order
};

// Checks every byte of the frame; a wrong length is refused alone.
Decoded Decode(QByteArrayView bytes);
// The text's bytes by the port's rule (TextToBytes), then Decode.
Decoded DecodeText(QStringView text);

// "D0" .. "D9" exactly, as the board names are written everywhere: the
// digit, or std::nullopt ("d3", " D3" and "D10" are no board names).
std::optional<int> ParseAddress(QStringView text);
QString AddressName(int digit);  // "D3"
// What every program says to a name that ParseAddress refuses.
QString AddressRefusal(const QString& text);  // invalid address "d3": use D0 to D9

// The names of a colour code 1..7, empty for others: English ("light
// blue") and as the window's colour list shows them ("Голубой").
QString ColourName(int colour);
QString RussianColourName(int colour);

}  // namespace protocol
