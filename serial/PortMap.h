// Port names to devices. "COM" + n (decimal, no sign, no leading zero) looks
// up [Ports] COMn in the settings store; an empty value there means that the
// name has no device, an absent key falls back to the platform's built-in
// table.
#pragma once

#include <QString>
#include <optional>

namespace serial {

// n of a well-formed "COMn" (n >= 1), or std::nullopt for any other text.
std::optional<int> PortNumber(const QString& portName);

struct PortMapping {
  enum class Source { NotAPortName, Settings, BuiltIn };
  Source source = Source::NotAPortName;
  QString device;  // empty when the name maps to nothing
};

// Where portName leads, and by which road.
PortMapping MapPortName(const QString& portName);

// The device path that portName maps to, or an empty text when it maps to
// nothing.
QString DevicePath(const QString& portName);

// Defined by the platform's backend files, as its devices are named there.
// The built-in device of COMn (empty for a number the table does not
// hold), and the device that a [Ports] value names.
QString BuiltInDevice(int number);
QString DeviceOfEntry(const QString& value);
// Whether [Ports] in the settings store maps names to devices (POSIX); on
// Windows COMn names the device itself and no entry is read.
bool PortsComeFromSettings();

}  // namespace serial
