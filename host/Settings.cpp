// The settings store over QSettings in INI format. QSettings already replaces
// the file atomically (temporary file, fdatasync, rename) and parses damaged
// files leniently, keeping every line it can read; what is left here is the
// choice of file and turning unreadable values into "missing".

#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <memory>
#include <sys/stat.h>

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

// Reading keeps one parsed store and takes it again only when the file
// changed (another inode after an atomic replace, another size or time), so
// a look-up on every send costs a stat rather than a new parse.
class ReadCache {
 public:
  const QSettings& store(const QString& path) {
    struct stat st {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    const Signature now{exists, exists ? st.st_ino : 0, exists ? st.st_size : 0,
                        exists ? st.st_mtim.tv_sec : 0, exists ? st.st_mtim.tv_nsec : 0};
    if (!m_store || path != m_path || !(now == m_signature)) {
      m_store = std::make_unique<QSettings>(path, QSettings::IniFormat);
      m_path = path;
      m_signature = now;
    }
    return *m_store;
  }
  void forget() { m_store.reset(); }

 private:
  struct Signature {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    time_t seconds = 0;
    long nanoseconds = 0;
    bool operator==(const Signature&) const = default;
  };
  std::unique_ptr<QSettings> m_store;
  QString m_path;
  Signature m_signature;
};

ReadCache& readCache() {
  static ReadCache cache;
  return cache;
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
  const QSettings& store = readCache().store(SettingsFilePath(appName));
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
  // The disk already holds this text: writing it again would only cost a
  // flush to disk. Every start-up stores the restored choices once more.
  if (LookupSetting(appName, section, key) == value)
    return true;
  const QString path = SettingsFilePath(appName);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSettings store(path, QSettings::IniFormat);
  store.setValue(keyPath(section, key), value);
  store.sync();
  readCache().forget();
  // A damaged file reads as FormatError but is still rewritten; only an
  // AccessError means the new value did not reach the disk.
  return store.status() != QSettings::AccessError;
}

}  // namespace host
