// The line settings of a port, the same on every platform: the settings text
// ("2400,n,8,1") and what it asks for, the time-outs the port is opened with,
// and how long bytes take on the line.
#pragma once

#include <QStringView>
#include <optional>

namespace serial {

enum class StopBits { One, OneAndHalf, Two };

// What a settings text such as "2400,n,8,1" asks for.
struct LineSettings {
  int baud = 0;
  char parity = 'n';  // n, e, o, m (mark) or s (space)
  int dataBits = 8;
  StopBits stopBits = StopBits::One;
  bool operator==(const LineSettings&) const = default;
};

// The settings every port is opened with: protocol::LineSettingsText read
// (a test holds the two together).
inline constexpr LineSettings DefaultLine{2400, 'n', 8, StopBits::One};

// The baud rates a settings text may name: the standard ones that every
// backend can set.
bool IsStandardBaud(int baud);

// Parses "baud,parity,data,stop" (spaces around the fields allowed, the
// parity letter in either case). 1.5 stop bits exist only with 5 data bits,
// and 2 stop bits only with 6 to 8, as on the UARTs that offer them.
std::optional<LineSettings> ParseLineSettings(QStringView text);

// Bits on the line per character (start, data, parity, stop) in halves, so
// that 1.5 stop bits count exactly.
int HalfBitsPerCharacter(const LineSettings& settings);

// Milliseconds that count characters need on the line, rounded up.
int LineTimeMs(int count, const LineSettings& settings);

// The time-outs that OpenPort sets, in milliseconds.
struct CommTimeouts {
  int ReadIntervalTimeout = 0;
  int ReadTotalTimeoutMultiplier = 0;
  int ReadTotalTimeoutConstant = 0;
  int WriteTotalTimeoutMultiplier = 0;
  int WriteTotalTimeoutConstant = 0;
};

inline constexpr CommTimeouts PortTimeouts{20, 1, 1, 1, 10};

// Longest time a write of count bytes may take at these settings: the
// time-outs allow 10 + n ms for handing the bytes over; at 2400 baud a frame
// needs 34 ms on the line, so twice its line time and 50 ms for the latency
// of USB adapters are added, and a whole frame goes out.
int WriteBoundMs(int count, const CommTimeouts& timeouts, const LineSettings& line);

// Longest wait for count queued bytes to leave.
int DrainBoundMs(int count, const LineSettings& line);

// Longest time a read of up to maxBytes may take.
int ReadTotalMs(int maxBytes, const CommTimeouts& timeouts);

}  // namespace serial
