// The settings store and INI files on a POSIX system: every system call of
// the store lives here.
//
// Reading and judging what stands at the path is the safe open's
// (SafeFile.h): a FIFO, a device node or a folder by the store's name reads
// as an empty store instead of hanging the program or poking a device's
// driver, and a file past the read limit reads as empty and is never
// rewritten.
//
// Writing goes to the file that the safe open allows (a link is followed
// to a regular file, never by root into another user's), takes an flock on "<file>.lock" (a lock whose holder died
// is free at once, since the kernel drops an flock with its process; a live holder is waited for about a second),
// writes "<file>.XXXXXX" beside the file, syncs it and renames it over the file.

#include "host/IniFile.h"
#include "host/SafeFile.h"
#include "host/SettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

constexpr int kLockWaitMs = 1000;
constexpr int kLeftoverAgeSeconds = 60;

QByteArray native(const QString& path) { return QFile::encodeName(path); }
QString fromNative(const QByteArray& path) { return QFile::decodeName(path); }
QString errnoText(int error) { return QString::fromLocal8Bit(::strerror(error)); }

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

// Something not a regular file where the lock file belongs: no program
// holds a lock through it, so it is taken away.
bool removeNonRegular(const QByteArray& path) {
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0)
    return errno == ENOENT;
  if (S_ISREG(st.st_mode))
    return true;
  return (S_ISDIR(st.st_mode) ? ::rmdir(path.constData()) : ::unlink(path.constData())) == 0;
}

class LockFile {
 public:
  LockFile() = default;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  ~LockFile() {
    if (m_fd >= 0) {
      // Removed while still held, so a waiting writer that opened the old
      // file sees it was replaced and opens the path again.
      ::unlink(m_path.constData());
      ::close(m_fd);
    }
  }

  // Empty on success, or why the lock was not taken.
  QString take(const QByteArray& path) {
    m_path = path;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      // Only something that keeps replacing the lock file gets here.
      if (waited.elapsed() >= 2 * kLockWaitMs)
        return QStringLiteral("its lock file %1 keeps changing").arg(fromNative(path));
      struct stat st {};
      if (::lstat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !removeNonRegular(path))
        return QStringLiteral("its lock file %1 is not a regular file and cannot be removed (%2)")
            .arg(fromNative(path), errnoText(errno));
      const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                            0600);
      if (fd < 0) {
        const int error = errno;
        if ((error == ELOOP || error == EISDIR || error == ENXIO) && waited.elapsed() < kLockWaitMs)
          continue;  // something else appeared there: removed on the next round
        return QStringLiteral("cannot create its lock file %1: %2").arg(fromNative(path), errnoText(error));
      }
      if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        continue;  // swapped after the check: removed on the next round
      }
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat now {};
        if (::lstat(path.constData(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
          m_fd = fd;
          const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
          if (::ftruncate(fd, 0) == 0) [[maybe_unused]]
            const ssize_t ignored = ::write(fd, pid.constData(), size_t(pid.size()));
          return {};
        }
        // The previous holder removed the file after we opened it.
        ::close(fd);
        continue;
      }
      const int error = errno;
      ::close(fd);
      if (error != EWOULDBLOCK)
        return QStringLiteral("cannot lock its lock file %1: %2").arg(fromNative(path), errnoText(error));
      if (waited.elapsed() >= kLockWaitMs) {
        const QByteArray holder = ReadSafeFile(fromNative(path), 64).bytes.trimmed();
        return QStringLiteral("another program holds its lock file %1%2 for more than a second")
            .arg(fromNative(path), holder.isEmpty()
                                       ? QString()
                                       : QStringLiteral(" (pid %1)").arg(QString::fromLatin1(holder.left(20))));
      }
      QThread::msleep(10);
    }
  }

 private:
  QByteArray m_path;
  int m_fd = -1;
};

// Copies that a writer killed between writing and renaming left behind:
// "<name>.XXXXXX" (six random letters or digits) of a minute or more ago.
void removeLeftovers(const QByteArray& folder, const QByteArray& name) {
  DIR* dir = ::opendir(folder.constData());
  if (!dir)
    return;
  const time_t oldest = ::time(nullptr) - kLeftoverAgeSeconds;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray entryName(entry->d_name);
    if (entryName.size() != name.size() + 7 || !entryName.startsWith(name) || entryName[name.size()] != '.')
      continue;
    // A word ("Kalden_Dostrel.ini.backup") is the user's own copy, not a
    // random name: only a mix with capitals or digits counts.
    bool pattern = true, mixed = false;
    for (qsizetype i = name.size() + 1; i < entryName.size(); ++i) {
      const char c = entryName[i];
      const bool lower = c >= 'a' && c <= 'z';
      mixed = mixed || !lower;
      pattern = pattern && (lower || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    }
    pattern = pattern && mixed;
    const QByteArray path = folder + '/' + entryName;
    struct stat st {};
    if (pattern && ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime <= oldest)
      ::unlink(path.constData());
  }
  ::closedir(dir);
}

bool writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += n;
  }
  return true;
}

// Replaces target (a regular file, or none) with bytes: a copy beside it,
// synced, renamed over it. Empty on success.
QString replaceFile(const QByteArray& target, const QByteArray& bytes, const struct stat* existing) {
  // Not mkstemp: its copies are mode 0600, while a new file should get the
  // mode the user's umask gives, as any file an editor makes would.
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QByteArray temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = target + '.';
    for (int i = 0; i < 6; ++i)
      temporary += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST)
      break;
  }
  if (fd < 0)
    return QStringLiteral("cannot write beside it: %1").arg(errnoText(errno));
  auto fail = [&](int error) {
    ::close(fd);
    ::unlink(temporary.constData());
    return errnoText(error);
  };
  if (existing) {
    // The copy takes the place of the file: keep its mode and, where we
    // may (root saving for a user), its owner.
    ::fchmod(fd, existing->st_mode & 07777);
    if (::geteuid() == 0) [[maybe_unused]]
      const int ignored = ::fchown(fd, existing->st_uid, existing->st_gid);
  }
  if (!writeAll(fd, bytes) || ::fdatasync(fd) != 0)
    return fail(errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.constData());
    return errnoText(error);
  }
  if (::rename(temporary.constData(), target.constData()) != 0) {
    const int error = errno;
    ::unlink(temporary.constData());
    return errnoText(error);
  }
  const QByteArray folder = native(QFileInfo(fromNative(target)).absolutePath());
  const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

}  // namespace

QString ConfigFolder(QString* whyNone) {
  const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
    return QDir::cleanPath(xdg);
  const QString home = qEnvironmentVariable("HOME");
  if (!home.isEmpty() && QDir::isAbsolutePath(home))
    return QDir::cleanPath(home + QStringLiteral("/.config"));
  // Qt would fall back to "/", and a save would then write at the root.
  if (whyNone)
    *whyNone = home.isEmpty()
                   ? QStringLiteral("HOME is not set, nor XDG_CONFIG_HOME")
                   : QStringLiteral("HOME (%1) is not an absolute path, and XDG_CONFIG_HOME is not set").arg(home);
  return {};
}

std::shared_ptr<const IniText> ReadIniFile(const QString& path, QString* why) {
  QMutexLocker lock(&cacheMutex());
  auto it = cache().find(path);
  const QByteArray file = it != cache().end() ? it->native : native(path);
  const Stamp now = stampOf(file);
  if (it == cache().end() || it->stamp != now) {
    SafeRead read = now.exists ? ReadSafeFile(path) : SafeRead{{}, true, {}};
    it = cache().insert(path, Cached{file, now, std::make_shared<const IniText>(read.bytes), read.why});
  }
  if (why)
    *why = it->why;
  return it->text;
}

QString EditIniFile(const QString& path, const std::function<bool(IniText&)>& edit) {
  const SafeTarget first = SafeWriteTarget(path);
  if (!first.ok())
    return first.why;
  if (!first.exists) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
      return QStringLiteral("cannot make the folder %1").arg(folder);
  }
  const QByteArray target = native(first.path);

  LockFile lock;
  if (const QString why = lock.take(target + ".lock"); !why.isEmpty())
    return why;

  // Another writer may have changed the file while we waited; the look is
  // made again on the file itself, now that its link is behind us.
  const SafeTarget now = SafeWriteTarget(first.path);
  if (!now.ok())
    return now.why;
  const SafeRead current = ReadSafeFile(first.path);
  if (!current.ok())
    return current.why + QStringLiteral(", and it is left as it is");
  struct stat st {};
  const bool exists = !current.missing && ::lstat(target.constData(), &st) == 0;
  IniText text(current.bytes);
  if (!edit(text))
    return {};
  if (const QString why = replaceFile(target, text.toBytes(), exists ? &st : nullptr); !why.isEmpty())
    return why;
  const QFileInfo info(first.path);
  removeLeftovers(native(info.absolutePath()), native(info.fileName()));
  return {};
}

namespace store {

QString Location(const QString& appName, QString* whyNone) {
  const QString folder = ConfigFolder(whyNone);
  return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + appName + QStringLiteral(".ini");
}

std::optional<QString> Lookup(const QString& appName, const QString& section, const QString& key) {
  const QString path = Location(appName);
  if (path.isEmpty())
    return std::nullopt;
  return ReadIniFile(path)->value(section, key);
}

QString Save(const QString& appName, const QString& section, const QString& key, const QString& value) {
  QString whyNone;
  const QString path = Location(appName, &whyNone);
  if (path.isEmpty())
    return QStringLiteral("settings are not kept this run: ") + whyNone;
  return EditIniFile(path, [&](IniText& text) { return text.setValue(section, key, value); });
}

}  // namespace store
}  // namespace host
