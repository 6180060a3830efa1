// Port names to devices. "COM" + n (decimal, no sign, no leading zero) looks
// up [Ports] COMn in the settings store; an empty value there means that the
// name has no device, an absent key falls back to the built-in table.
#pragma once

#include <QString>
#include <optional>

namespace serial {

// n of a well-formed "COMn" (n >= 1), or std::nullopt for any other text.
std::optional<int> PortNumber(const QString& portName);

// The built-in device of COMn: COM1-4 /dev/ttyS0-3, COM5-12 /dev/ttyUSB0-7,
// COM13-20 /dev/ttyACM0-7; empty for any other number.
QString BuiltInDevice(int number);

// The device path that portName maps to, or an empty text when it maps to
// nothing.
QString DevicePath(const QString& portName);

}  // namespace serial
