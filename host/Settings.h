// The per-user settings store: one INI file per user, Kalden_Dostrel.ini in the
// user's configuration folder. All values are text; callers convert numbers.
#pragma once

#include <QString>
#include <optional>

namespace host {

inline constexpr char AppName[] = "Kalden_Dostrel";

// The text last saved under (section, key), or defaultValue when there is none
// or the file cannot be read.
QString GetSetting(const QString& appName, const QString& section, const QString& key,
                   const QString& defaultValue = QString());

// Like GetSetting, but tells "absent" apart from "present and empty".
std::optional<QString> LookupSetting(const QString& appName, const QString& section,
                                     const QString& key);

// Stores the text and returns only once it is on disk. The file is replaced
// atomically, so a crash at any moment leaves either the old or the new file.
// Returns false when the store could not be written.
bool SaveSetting(const QString& appName, const QString& section, const QString& key,
                 const QString& value);

// Where the store of appName lives: $XDG_CONFIG_HOME (default ~/.config)/appName.ini.
QString SettingsFilePath(const QString& appName);

}  // namespace host
