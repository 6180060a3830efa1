// The settings store's rules that hold on every platform: an unchanged value
// is not written again, and a failed save says where and why. Where and how the
// values are kept is the platform's part (SettingsStore.h).

#include "Settings.h"

#include "host/SettingsStore.h"

namespace host {

QString SettingsFailure::text() const {
  return file.isEmpty() ? cause : QStringLiteral("settings not saved in %1: %2").arg(file, cause);
}

QString SettingsFilePath(const QString& appName) { return store::Location(appName).valueOr(QString()); }

std::optional<QString> LookupSetting(const QString& appName, const QString& section, const QString& key) {
  return store::Lookup(appName, section, key);
}

QString GetSetting(const QString& appName, const QString& section, const QString& key,
                   const QString& defaultValue) {
  return LookupSetting(appName, section, key).value_or(defaultValue);
}

Result<void, SettingsFailure> SaveSetting(const QString& appName, const QString& section, const QString& key,
                                          const QString& value) {
  // The store already holds this text: writing it again would only cost a
  // flush to disk. Every start-up stores the restored choices once more.
  if (LookupSetting(appName, section, key) == value)
    return Done{};
  if (const Result<void, QString> saved = store::Save(appName, section, key, value); !saved)
    return Failed(SettingsFailure{SettingsFilePath(appName), saved.failure()});
  return Done{};
}

}  // namespace host
