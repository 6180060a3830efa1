// The per-user settings store: Kalden_Dostrel.ini in the user's
// configuration folder. All values are text; callers convert numbers.
#pragma once

#include <QString>
#include <optional>

#include "host/Result.h"

namespace host {

inline constexpr char AppName[] = "Kalden_Dostrel";

// The text last saved under (section, key), or defaultValue when there is none
// or the store cannot be read.
QString GetSetting(const QString& appName, const QString& section, const QString& key,
                   const QString& defaultValue = QString());

// Like GetSetting, but tells "absent" apart from "present and empty".
std::optional<QString> LookupSetting(const QString& appName, const QString& section, const QString& key);

// Why a value was not stored: where the store lives (empty when it has no
// place this run) and the cause, in words for the user.
struct SettingsFailure {
  QString file;
  QString cause;

  // "settings not saved in FILE: CAUSE", or the cause alone when the store
  // has no place; the program's name goes before it.
  QString text() const;
};

// Stores the text and returns only once it is on disk. The file is replaced
// atomically, so a crash at any moment leaves either the old or the new file.
// A store that cannot be written leaves the program going with the values it
// holds; the caller tells the user (once a run is enough: the cause seldom
// changes from one save to the next).
Result<void, SettingsFailure> SaveSetting(const QString& appName, const QString& section, const QString& key,
                                          const QString& value);

// Where the store of appName lives: $XDG_CONFIG_HOME (default ~/.config)/appName.ini;
// empty when there is no configuration folder (HOME unset), and then
// nothing is stored for the run.
QString SettingsFilePath(const QString& appName);

}  // namespace host
