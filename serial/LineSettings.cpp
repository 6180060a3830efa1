/*
 * Turns a settings text into checked values and works out from such values how long bytes occupy
 * the line. ParseLineSettings keeps the last answer in front of parse, which gives nothing unless
 * all four fields pass. The time functions build on one another: the half bits of a character give
 * the line time, that gives the drain bound, and the drain bound is the last part of the write
 * bound. All of it is integer arithmetic in milliseconds.
 */
#include "LineSettings.h"

#include <QList>
#include <algorithm>
#include <array>
#include <cstring>

#include "serial/Digits.h"

namespace serial {
namespace {

constexpr int kStandardBauds[] = {
    50,     75,     110,     134,     150,     200,     300,     600,     1200,    1800,
    2400,   4800,   9600,    19200,   38400,   57600,   115200,  230400,  460800,  500000,
    576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000,
};

}  // namespace

bool IsStandardBaud(int baud) {
  return std::find(std::begin(kStandardBauds), std::end(kStandardBauds), baud) != std::end(kStandardBauds);
}

namespace {

std::optional<LineSettings> parse(QStringView text) {
  // Four fields between commas, cut without a list.
  std::array<QStringView, 4> fields;
  qsizetype from = 0;
  for (qsizetype i = 0; i < 4; ++i) {
    const qsizetype comma = text.indexOf(u',', from);
    // Exactly three commas pass: a missing one shows before the last field, and a fourth shows at
    // i == 3, where none may follow.
    if ((comma < 0) != (i == 3))
      return std::nullopt;
    fields[i] = text.sliced(from, (comma < 0 ? text.size() : comma) - from);
    from = comma + 1;
  }
  auto plainNumber = [](QStringView field) { return ParseDigits(field.trimmed(), 8); };

  LineSettings settings;
  const std::optional<int> baud = plainNumber(fields[0]);
  if (!baud || !IsStandardBaud(*baud))
    return std::nullopt;
  settings.baud = *baud;

  const QStringView parity = fields[1].trimmed();
  if (parity.size() != 1)
    return std::nullopt;
  const char letter = static_cast<char>(parity.front().toLower().toLatin1());
  // strchr also finds the terminating zero of its list, and toLatin1 gives zero for a character
  // outside Latin-1, so zero has to be refused separately.
  if (!std::strchr("neoms", letter) || letter == '\0')
    return std::nullopt;
  settings.parity = letter;

  const std::optional<int> data = plainNumber(fields[2]);
  if (!data || *data < 5 || *data > 8)
    return std::nullopt;
  settings.dataBits = *data;

  const QStringView stop = fields[3].trimmed();
  if (stop == u"1")
    settings.stopBits = StopBits::One;
  else if (stop == u"1.5" && settings.dataBits == 5)
    settings.stopBits = StopBits::OneAndHalf;
  else if (stop == u"2" && settings.dataBits >= 6)
    settings.stopBits = StopBits::Two;
  else
    return std::nullopt;
  return settings;
}

}  // namespace

std::optional<LineSettings> ParseLineSettings(QStringView text) {
  // Every open parses its settings, nearly always the same text: the last
  // answer is kept (per thread, as serve's writer opens too).
  thread_local QString lastText;
  thread_local std::optional<LineSettings> lastSettings;
  thread_local bool parsed = false;
  // A refused text is remembered too: its std::nullopt is returned again without another parse.
  if (!parsed || text != lastText) {
    lastSettings = parse(text);
    lastText = text.toString();
    parsed = true;
  }
  return lastSettings;
}

int HalfBitsPerCharacter(const LineSettings& settings) {
  const int stopHalves = settings.stopBits == StopBits::One          ? 2
                         : settings.stopBits == StopBits::OneAndHalf ? 3
                                                                     : 4;
  // The sum is doubled before the stop halves are added: "2400,n,8,1" gives 2 * (1 + 8 + 0) + 2 =
  // 20, which is ten bits.
  return 2 * (1 + settings.dataBits + (settings.parity == 'n' ? 0 : 1)) + stopHalves;
}

int LineTimeMs(int count, const LineSettings& settings) {
  // A default-made LineSettings has baud 0, which would otherwise be the divisor below.
  if (count <= 0 || settings.baud <= 0)
    return 0;
  const qint64 halfBits = qint64(count) * HalfBitsPerCharacter(settings);
  const qint64 perSecond = 2 * qint64(settings.baud);
  // Adding perSecond - 1 rounds up: 8 characters at "2400,n,8,1" are 160 half bits, and 160000 /
  // 4800 = 33.3 becomes 34.
  return static_cast<int>((halfBits * 1000 + perSecond - 1) / perSecond);
}

// With PortTimeouts and the default line, 8 bytes get 10 + 8 for the handing over and 2 * 34 + 50
// = 118 for the draining, 136 ms together.
int WriteBoundMs(int count, const CommTimeouts& timeouts, const LineSettings& line) {
  return timeouts.WriteTotalTimeoutConstant + timeouts.WriteTotalTimeoutMultiplier * count +
         DrainBoundMs(count, line);
}

int DrainBoundMs(int count, const LineSettings& line) { return 2 * LineTimeMs(count, line) + 50; }

int ReadTotalMs(int maxBytes, const CommTimeouts& timeouts) {
  return timeouts.ReadTotalTimeoutMultiplier * maxBytes + timeouts.ReadTotalTimeoutConstant;
}

}  // namespace serial
