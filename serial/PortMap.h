// Port names to devices. "COM" + n (decimal, no sign, no leading zero) is
// looked up as COMn in the [Ports] section of the port map files: the
// user's ($XDG_CONFIG_HOME/kalden/ports.ini), then the machine's
// (/etc/kalden/ports.ini), then the old place in the settings store
// (Kalden_Dostrel.ini), so that a map kept there still works. The first file
// that names the port decides: an empty value there means that the name has
// no device. A name no file holds falls back to the platform's built-in table.
// The program only reads these files; `kalden ports map` edits the user's.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "host/Result.h"
#include "host/SafeFile.h"

namespace serial {

// n of a well-formed "COMn" (n >= 1), or std::nullopt for any other text.
std::optional<int> PortNumber(const QString& portName);

struct PortMapping {
  // Settings: an entry in one of the map files (file names it).
  enum class Source { NotAPortName, Settings, BuiltIn };
  Source source = Source::NotAPortName;
  QString device;  // empty when the name maps to nothing
  QString file;    // for Settings: the file whose entry decided
  // The map files refused on the way (a FIFO, a file too large), in the
  // order they were passed over; the caller tells of them.
  host::IgnoredFiles passedOver;
};

// The port map files, the one that wins first.
struct PortMapFiles {
  QString user;  // empty when there is no configuration folder (HOME unset)
  QString site;
  QString oldStore;  // the settings store, whose [Ports] is read last
  QStringList inOrder() const;
};

// Where portName leads, and by which road.
PortMapping MapPortName(const QString& portName);
PortMapping MapPortName(const QString& portName, const PortMapFiles& files);

// The device path that portName maps to, or an empty text when it maps to
// nothing.
QString DevicePath(const QString& portName);

// Defined by the platform's backend files, as its devices are named there.
// The built-in device of COMn (empty for a number the table does not
// hold), and the device that a [Ports] value names.
QString BuiltInDevice(int number);
QString DeviceOfEntry(const QString& value);
// Whether [Ports] in the map files maps names to devices (POSIX); on
// Windows COMn names the device itself and no entry is read.
bool PortsComeFromSettings();
// The map files ($XDG_CONFIG_HOME/kalden/ports.ini, /etc/kalden/ports.ini,
// the settings store on POSIX; none on Windows), and the text of one
// file's [Ports] entry for key (std::nullopt when the file does not hold
// it), read without blocking (regular files only); or why the file was
// refused, and the map goes on with the files that remain.
PortMapFiles DefaultPortMapFiles();
host::Result<std::optional<QString>, QString> PortMapEntry(const QString& file, const QString& key);
// Sets COMn's entry in the user's map file to device, or with std::nullopt
// removes it, keeping every other line; or why not.
host::Result<void, QString> EditUserPortMap(const QString& portName, const std::optional<QString>& device);

}  // namespace serial
