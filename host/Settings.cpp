// The settings store over QSettings in INI format. QSettings already replaces
// the file atomically (temporary file, fdatasync, rename) and parses damaged
// files leniently, keeping every line it can read; what is left here is the
// choice of file and turning unreadable values into "missing".

#include "Settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace host {
namespace {

QString keyPath(const QString& section, const QString& key) {
  return section + QLatin1Char('/') + key;
}

// Only plain text counts. INI lines that QSettings reads as a list ("1,2")
// are taken back as the text they were; anything it decodes into another
// type (an "@Variant(...)" line, say) cannot be one of our values.
std::optional<QString> asText(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QString:
      return value.toString();
    case QMetaType::QStringList:
      return value.toStringList().join(QLatin1Char(','));
    default:
      return std::nullopt;
  }
}

}  // namespace

QString SettingsFilePath(const QString& appName) {
  QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
    folder = QDir::homePath() + QStringLiteral("/.config");
  return folder + QLatin1Char('/') + appName + QStringLiteral(".ini");
}

std::optional<QString> LookupSetting(const QString& appName, const QString& section,
                                     const QString& key) {
  QSettings store(SettingsFilePath(appName), QSettings::IniFormat);
  if (store.status() == QSettings::AccessError)
    return std::nullopt;
  const QVariant value = store.value(keyPath(section, key));
  if (!value.isValid())
    return std::nullopt;
  return asText(value);
}

QString GetSetting(const QString& appName, const QString& section, const QString& key,
                   const QString& defaultValue) {
  return LookupSetting(appName, section, key).value_or(defaultValue);
}

bool SaveSetting(const QString& appName, const QString& section, const QString& key,
                 const QString& value) {
  const QString path = SettingsFilePath(appName);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSettings store(path, QSettings::IniFormat);
  store.setValue(keyPath(section, key), value);
  store.sync();
  // A damaged file reads as FormatError but is still rewritten; only an
  // AccessError means the new value did not reach the disk.
  return store.status() != QSettings::AccessError;
}

}  // namespace host
