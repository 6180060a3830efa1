// The platform's part of the settings store, behind Settings.h: where the
// store lives and how a value is read and written. PosixSettings.cpp keeps
// it in an INI file in the user's configuration folder.
#pragma once

#include <QString>
#include <optional>

#include "host/Result.h"

namespace host::store {

// The text under (section, key) of appName's store, if there is one.
std::optional<QString> Lookup(const QString& appName, const QString& section, const QString& key);

// Stores the text; done, or why it was not stored, in words for the user.
Result<void, QString> Save(const QString& appName, const QString& section, const QString& key,
                           const QString& value);

// Where appName's store lives, for messages; or why it has no place.
Result<QString, QString> Location(const QString& appName);

}  // namespace host::store
