// The per-user settings store: Kalden_Dostrel.ini in the user's
// configuration folder. All values are text; callers convert numbers.
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace host {

inline constexpr char AppName[] = "Kalden_Dostrel";

// The text last saved under (section, key), or defaultValue when there is none
// or the store cannot be read.
QString GetSetting(const QString& appName, const QString& section, const QString& key,
                   const QString& defaultValue = QString());

// Like GetSetting, but tells "absent" apart from "present and empty".
std::optional<QString> LookupSetting(const QString& appName, const QString& section, const QString& key);

// Stores the text and returns only once it is on disk. The file is replaced
// atomically, so a crash at any moment leaves either the old or the new file.
// Returns false when the store could not be written; the first such failure
// of a run prints one line on standard error naming the store and the cause
// (see SetSettingsWarningSink), the later ones are silent.
bool SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& value);

// Where the store of appName lives: $XDG_CONFIG_HOME (default ~/.config)/appName.ini;
// empty when there is no configuration folder (HOME unset), and then
// nothing is stored for the run.
QString SettingsFilePath(const QString& appName);

// Where the one warning line of a failed save goes; an empty sink restores
// standard error. Setting a sink also arms the warning again, as at start.
using SettingsWarningSink = std::function<void(const QString& line)>;
SettingsWarningSink SetSettingsWarningSink(SettingsWarningSink sink);

}  // namespace host
