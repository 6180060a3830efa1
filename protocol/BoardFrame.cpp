/*
 * Turns a board frame into bytes and text, and takes bytes or text apart into either a frame or a
 * list of refusals. Text first passes TextToBytes and then the byte decoder, so both inputs meet
 * the same range checks. Encoding checks no ranges; inRange is the separate test for that. The
 * name helpers share no state with the rest.
 */
#include "BoardFrame.h"

namespace protocol {
namespace {

QString hexByte(int value) { return QStringLiteral("%1").arg(value, 2, 16, QChar(u'0')).toUpper(); }

}  // namespace

bool BoardFrame::inRange() const {
  return address >= FirstAddress && address <= LastAddress && colour >= MinColour && colour <= MaxColour &&
         places >= MinPlaces && places <= MaxPlaces && brightness >= MinBrightness && brightness <= MaxBrightness;
}

QByteArray BoardFrame::toBytes() const {
  // Places go high byte first: 300 gives 01 2C, since 1 * 256 + 44 = 300. An address of 10 would
  // come out as DA, which Decode refuses.
  const char bytes[FrameSize] = {char(StartByte),     char(AddressBase + address),
                                 char(colour),        char(places >> 8),
                                 char(places & 0xFF), char(ZeroByte),
                                 char(brightness),    char(EndByte)};
  return QByteArray(bytes, FrameSize);
}

QString BoardFrame::toText() const { return HexText(toBytes()); }

bool Decoded::refused(Refusal reason) const {
  for (const Refused& r : refusals) {
    if (r.reason == reason)
      return true;
  }
  return false;
}

QStringList Decoded::reasons() const {
  QStringList out;
  for (const Refused& r : refusals)
    out << r.text;
  return out;
}

Decoded Decode(QByteArrayView w) {
  Decoded d;
  d.bytes = w.toByteArray();
  // Has to return before the reads below, which index up to byte 7.
  if (w.size() != FrameSize) {
    d.refusals << Refused{Refusal::Length, QStringLiteral("%1 bytes, not %2").arg(w.size()).arg(FrameSize)};
    return d;
  }
  // Through quint8 because char may be signed: FF would then read as -1 and not equal StartByte.
  auto byte = [&](int i) { return int(quint8(w[i])); };
  BoardFrame f{byte(1) - AddressBase, byte(2), byte(3) * 256 + byte(4), byte(6)};
  if (byte(0) != StartByte)
    d.refusals << Refused{Refusal::Start, QStringLiteral("start byte %1, not FF").arg(hexByte(byte(0)))};
  if (byte(7) != EndByte)
    d.refusals << Refused{Refusal::End, QStringLiteral("end byte %1, not FD").arg(hexByte(byte(7)))};
  // Byte CF gives address -1 and DA gives 10, so both sides are tested; the text shows the raw
  // byte.
  if (f.address < FirstAddress || f.address > LastAddress)
    d.refusals << Refused{Refusal::Address, QStringLiteral("address %1 outside D0..D9").arg(hexByte(byte(1)))};
  if (f.colour < MinColour || f.colour > MaxColour)
    d.refusals << Refused{Refusal::Colour, QStringLiteral("colour %1 outside 01..07").arg(hexByte(f.colour))};
  // Two unsigned bytes cannot make a negative count, so the upper bound is enough.
  if (f.places > MaxPlaces)
    d.refusals << Refused{Refusal::Places, QStringLiteral("places %1 above 1200").arg(f.places)};
  if (byte(5) != ZeroByte)
    d.refusals << Refused{Refusal::Zero, QStringLiteral("zero byte is %1, not 00").arg(hexByte(byte(5)))};
  if (f.brightness < MinBrightness || f.brightness > MaxBrightness)
    d.refusals << Refused{Refusal::Brightness, QStringLiteral("brightness %1 outside 1..250").arg(f.brightness)};
  if (d.refusals.isEmpty())
    d.frame = f;
  return d;
}

Decoded DecodeText(QStringView text) {
  const TextConversion converted = TextToBytes(text);
  // The empty text converts without a failure, to no bytes; it is refused here as text, not as a
  // wrong length.
  if (!converted.ok() || converted.bytes.isEmpty()) {
    Decoded d;
    d.refusals << Refused{Refusal::NotText, QStringLiteral("frame text does not convert")};
    return d;
  }
  return Decode(converted.bytes);
}

std::optional<int> ParseAddress(QStringView text) {
  if (text.size() == 2 && text[0] == u'D' && text[1] >= u'0' && text[1] <= u'9')
    return text[1].unicode() - u'0';
  return std::nullopt;
}

QString AddressName(int digit) { return QStringLiteral("D%1").arg(digit); }

QString AddressRefusal(const QString& text) {
  return QStringLiteral("invalid address \"%1\": use D0 to D9").arg(text);
}

QString ColourName(int colour) {
  // Ordered by colour code from MinColour: code 6 reads index 5, "light blue".
  static const char* const names[] = {"red", "green", "yellow", "blue", "purple", "light blue", "white"};
  if (colour < MinColour || colour > MaxColour)
    return {};
  return QString::fromLatin1(names[colour - MinColour]);
}

QString RussianColourName(int colour) {
  static const char16_t* const names[] = {u"Красный",   u"Зелёный", u"Жёлтый", u"Синий",
                                          u"Пурпурный", u"Голубой", u"Белый"};
  if (colour < MinColour || colour > MaxColour)
    return {};
  return QString::fromUtf16(names[colour - MinColour]);
}

}  // namespace protocol
