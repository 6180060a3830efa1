// The settings store on Windows: the current user's registry, where Windows
// programs keep theirs. HKEY_CURRENT_USER\Software\Kalden_Dostrel holds one
// subkey per section ("FORM", "COMport") and every value as a string
// (REG_SZ), through QSettings' native format. The registry writes each
// value on its own, so nothing like the INI file's lock and replace is
// needed here.
#include "host/SettingsStore.h"

#include <QSettings>

namespace host::store {
namespace {

QString keyOf(const QString& appName) { return QStringLiteral("HKEY_CURRENT_USER\\Software\\") + appName; }
QString keyPath(const QString& section, const QString& key) { return section + QLatin1Char('/') + key; }

}  // namespace

// The registry key always has its place.
Result<QString, QString> Location(const QString& appName) { return keyOf(appName); }

std::optional<QString> Lookup(const QString& appName, const QString& section, const QString& key) {
  const QSettings registry(keyOf(appName), QSettings::NativeFormat);
  const QVariant value = registry.value(keyPath(section, key));
  // A value put there by hand as a number (REG_DWORD) or a list
  // (REG_MULTI_SZ) is not one the program wrote and counts as missing, as
  // a value that is no plain text does in an INI file.
  if (value.typeId() != QMetaType::QString)
    return std::nullopt;
  return value.toString();
}

Result<void, QString> Save(const QString& appName, const QString& section, const QString& key,
                           const QString& value) {
  QSettings registry(keyOf(appName), QSettings::NativeFormat);
  registry.setValue(keyPath(section, key), value);
  registry.sync();
  if (registry.status() != QSettings::NoError)
    return Failed(QStringLiteral("the registry key cannot be written"));
  return Done{};
}

}  // namespace host::store
