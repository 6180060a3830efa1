// The settings store and INI files on a POSIX system: where they live, and
// the parsed texts kept while their files stay unchanged.
//
// Reading, judging what stands at the path and replacing a file are the
// safe open's (SafeFile.h): a FIFO, a device node or a folder by the
// store's name reads as an empty store instead of hanging the program or
// poking a device's driver, a file past the read limit reads as empty and
// is never rewritten, and a save is made under a lock file and renamed
// over the file.

#include "host/IniFile.h"
#include "host/SafeFile.h"
#include "host/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>

#include <sys/stat.h>

namespace host {
namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// What a parsed file is checked against before it is parsed again.
struct Stamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  time_t seconds = 0;
  long nanoseconds = 0;
  bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const QByteArray& path) {
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0)
    return {};
  // A link stands for its file; a dangling one is something there, to be
  // refused, not a missing file.
  if (S_ISLNK(st.st_mode)) {
    struct stat linked {};
    if (::stat(path.constData(), &linked) == 0)
      st = linked;
  }
  return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

struct Cached {
  QByteArray native;  // the path as the system takes it, made once
  Stamp stamp;
  std::shared_ptr<const IniText> text;
  QString why;
};

QMutex& cacheMutex() {
  static QMutex mutex;
  return mutex;
}
QHash<QString, Cached>& cache() {
  static QHash<QString, Cached> files;
  return files;
}

}  // namespace

Result<QString, QString> ConfigFolder() {
  const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
    return QDir::cleanPath(xdg);
  const QString home = qEnvironmentVariable("HOME");
  if (!home.isEmpty() && QDir::isAbsolutePath(home))
    return QDir::cleanPath(home + QStringLiteral("/.config"));
  // Qt would fall back to "/", and a save would then write at the root.
  return Failed(
      home.isEmpty()
          ? QStringLiteral("HOME is not set, nor XDG_CONFIG_HOME")
          : QStringLiteral("HOME (%1) is not an absolute path, and XDG_CONFIG_HOME is not set").arg(home));
}

Result<std::shared_ptr<const IniText>, QString> ReadIniFile(const QString& path) {
  QMutexLocker lock(&cacheMutex());
  auto it = cache().find(path);
  const QByteArray file = it != cache().end() ? it->native : native(path);
  const Stamp now = stampOf(file);
  if (it == cache().end() || it->stamp != now) {
    SafeRead read = now.exists ? ReadSafeFile(path) : SafeRead{{}, true, {}};
    it = cache().insert(path, Cached{file, now, std::make_shared<const IniText>(read.bytes), read.why});
  }
  if (!it->why.isEmpty())
    return Failed(it->why);
  return it->text;
}

Result<void, QString> EditIniFile(const QString& path, const std::function<bool(IniText&)>& edit) {
  return ReplaceSafeFile(path, [&](const QByteArray& bytes) -> std::optional<QByteArray> {
    IniText text(bytes);
    if (!edit(text))
      return std::nullopt;
    return text.toBytes();
  });
}

namespace store {

Result<QString, QString> Location(const QString& appName) {
  const Result<QString, QString> folder = ConfigFolder();
  if (!folder)
    return folder;
  return *folder + QLatin1Char('/') + appName + QStringLiteral(".ini");
}

std::optional<QString> Lookup(const QString& appName, const QString& section, const QString& key) {
  // A store that cannot be read holds nothing; its save says why.
  const Result<QString, QString> path = Location(appName);
  if (!path)
    return std::nullopt;
  const Result<std::shared_ptr<const IniText>, QString> text = ReadIniFile(*path);
  if (!text)
    return std::nullopt;
  return (*text)->value(section, key);
}

Result<void, QString> Save(const QString& appName, const QString& section, const QString& key,
                           const QString& value) {
  const Result<QString, QString> path = Location(appName);
  if (!path)
    return Failed(QStringLiteral("settings are not kept this run: ") + path.failure());
  return EditIniFile(*path, [&](IniText& text) { return text.setValue(section, key, value); });
}

}  // namespace store
}  // namespace host
