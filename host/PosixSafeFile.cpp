// The safe open on a POSIX system (SafeFile.h): every path is walked one
// name at a time with lstat, each link on the way judged by who owns it
// and what the way ends in, and what is then opened (non-blocking, never
// following a link that appeared since) is checked with fstat to be the
// file that was judged.
//
// A replacement takes an flock on "<file>.lock" (a lock whose holder died
// is free at once, since the kernel drops an flock with its process; a
// live holder is waited for about a second), writes "<file>.XXXXXX" beside
// the file, syncs it and renames it over the file.

#include "host/SafeFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(::strerror(error)); }

QString kindOf(mode_t mode) {
  if (S_ISDIR(mode))
    return QStringLiteral("a folder");
  if (S_ISFIFO(mode))
    return QStringLiteral("a FIFO");
  if (S_ISSOCK(mode))
    return QStringLiteral("a socket");
  if (S_ISCHR(mode))
    return QStringLiteral("a character device");
  if (S_ISBLK(mode))
    return QStringLiteral("a block device");
  return QStringLiteral("not a regular file");
}

// A link met on the way to a file.
struct LinkOnTheWay {
  QByteArray path;  // where it stands, its folders resolved
  struct stat st {};
};

// Where a path leads, found one name at a time as the system goes, so that
// every link on the way is seen: the one at the path's own name, one among
// its folders, one that another link leads to.
struct Walk {
  QByteArray target;  // the file reached, with no link left in its path
  struct stat st {};  // of the target, when it was reached
  QList<LinkOnTheWay> links;
  int error = 0;  // why the way ends short of the file (ENOENT: something on it is missing)
};

Walk walk(const QByteArray& path) {
  Walk w;
  QList<QByteArray> names;  // still to go, the next one last
  const auto pushPath = [&names](const QByteArray& p) {
    const QList<QByteArray> parts = p.split('/');
    for (auto it = parts.crbegin(); it != parts.crend(); ++it)
      if (!it->isEmpty() && *it != ".")
        names.append(*it);
  };
  QByteArray done;  // the part walked, "" for the root folder
  if (!path.startsWith('/')) {
    char folder[PATH_MAX];
    if (!::getcwd(folder, sizeof folder)) {
      w.error = errno;
      return w;
    }
    done = folder;
    if (done == "/")
      done.clear();
  }
  pushPath(path);
  int followed = 0;
  while (!names.isEmpty()) {
    const QByteArray name = names.takeLast();
    if (name == "..") {
      // What is walked holds no link, so its parent is what ".." means.
      done.truncate(std::max<qsizetype>(0, done.lastIndexOf('/')));
      continue;
    }
    const QByteArray next = done + '/' + name;
    struct stat st {};
    if (::lstat(next.constData(), &st) != 0) {
      w.error = errno;
      w.target = next;
      for (auto it = names.crbegin(); it != names.crend(); ++it)
        w.target += '/' + *it;
      return w;
    }
    if (S_ISLNK(st.st_mode)) {
      // As many as the system itself follows before it gives up.
      if (++followed > 40) {
        w.error = ELOOP;
        return w;
      }
      char to[PATH_MAX];
      const ssize_t n = ::readlink(next.constData(), to, sizeof to);
      if (n < 0 || size_t(n) >= sizeof to) {
        w.error = n < 0 ? errno : ENAMETOOLONG;
        return w;
      }
      w.links.append({next, st});
      if (n > 0 && to[0] == '/')
        done.clear();
      pushPath(QByteArray(to, n));
      continue;
    }
    if (!names.isEmpty() && !S_ISDIR(st.st_mode)) {
      w.error = ENOTDIR;
      return w;
    }
    done = next;
    w.st = st;
  }
  w.target = done.isEmpty() ? QByteArray("/") : done;
  return w;
}

struct Resolved {
  QByteArray target;  // the path to open: the given one, or where its links lead
  struct stat st {};  // of the target, when it exists
  bool exists = false;
  QString why;
};

// The refusal of a link: "it is a link of OWNER, REST" for the link at the
// path itself, "its way goes through LINK, a link of OWNER, REST" for one
// further on.
QString linkRefusal(const LinkOnTheWay& link, const struct stat& atPath, const QString& owner,
                    const QString& rest) {
  if (link.st.st_dev == atPath.st_dev && link.st.st_ino == atPath.st_ino)
    return QStringLiteral("it is a link of %1, %2").arg(owner, rest);
  return QStringLiteral("its way goes through %1, a link of %2, %3")
      .arg(QFile::decodeName(link.path), owner, rest);
}

Resolved resolve(const QByteArray& path, bool forWriting) {
  Resolved r;
  r.target = path;
  struct stat atPath {};
  const bool there = ::lstat(path.constData(), &atPath) == 0;
  if (!there && errno != ENOENT) {
    r.why = QStringLiteral("cannot reach it: %1").arg(errnoText(errno));
    return r;
  }
  const bool isLink = there && S_ISLNK(atPath.st_mode);
  const Walk w = walk(path);
  if (w.error != 0 && (there || w.error != ENOENT)) {
    r.why = !isLink             ? QStringLiteral("cannot reach it: %1").arg(errnoText(w.error))
            : w.error == ENOENT ? QStringLiteral("it is a link to %1, which does not exist")
                                      .arg(QFile::symLinkTarget(QFile::decodeName(path)))
                                : QStringLiteral("cannot follow its link: %1").arg(errnoText(w.error));
    return r;
  }
  r.exists = there;
  if (!w.target.isEmpty())
    r.target = w.target;
  r.st = w.st;
  const uid_t me = ::geteuid();
  for (const LinkOnTheWay& link : w.links) {
    const uid_t owner = link.st.st_uid;
    if (forWriting && me == 0 && owner != 0) {
      r.why = linkRefusal(link, atPath, QStringLiteral("another user, ") + OwnerText(owner),
                          QStringLiteral("which root does not write through"));
      return r;
    }
    // Root's links and the caller's own lead anywhere: their owner could
    // read whatever they lead to. Another user's link could lead the
    // caller to a file only the caller may read, and show it to that
    // user through what the program makes of it (a password sent to their
    // server), so it leads only into that user's own files.
    if (owner == me || owner == 0 || !r.exists || r.st.st_uid == owner)
      continue;
    r.why = linkRefusal(link, atPath, OwnerText(owner),
                        QStringLiteral("leading to %1, which belongs to %2; another user's link is followed "
                                       "only into that user's own files")
                            .arg(QFile::decodeName(r.target), OwnerText(r.st.st_uid)));
    return r;
  }
  if (!r.exists)
    return r;
  if (!S_ISREG(r.st.st_mode)) {
    r.why = isLink ? QStringLiteral("it is a link to %1, which is %2, not a regular file")
                         .arg(QFile::decodeName(r.target), kindOf(r.st.st_mode))
                   : QStringLiteral("it is %1, not a regular file").arg(kindOf(r.st.st_mode));
    return r;
  }
  if (forWriting && me == 0 && r.st.st_uid != 0)
    r.why =
        QStringLiteral("it belongs to another user (uid %1), and root does not write into it").arg(r.st.st_uid);
  return r;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

QByteArray native(const QString& path) { return QFile::encodeName(path); }
QString fromNative(const QByteArray& path) { return QFile::decodeName(path); }

constexpr int kLockWaitMs = 1000;
constexpr int kLeftoverAgeSeconds = 60;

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

  // Taken, or why the lock was not.
  Result<void, QString> take(const QByteArray& path) {
    m_path = path;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      // Only something that keeps replacing the lock file gets here.
      if (waited.elapsed() >= 2 * kLockWaitMs)
        return Failed(QStringLiteral("its lock file %1 keeps changing").arg(fromNative(path)));
      struct stat st {};
      if (::lstat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !removeNonRegular(path))
        return Failed(QStringLiteral("its lock file %1 is not a regular file and cannot be removed (%2)")
                          .arg(fromNative(path), errnoText(errno)));
      const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                            0600);
      if (fd < 0) {
        const int error = errno;
        if ((error == ELOOP || error == EISDIR || error == ENXIO) && waited.elapsed() < kLockWaitMs)
          continue;  // something else appeared there: removed on the next round
        return Failed(
            QStringLiteral("cannot create its lock file %1: %2").arg(fromNative(path), errnoText(error)));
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
          return Done{};
        }
        // The previous holder removed the file after we opened it.
        ::close(fd);
        continue;
      }
      const int error = errno;
      ::close(fd);
      if (error != EWOULDBLOCK)
        return Failed(QStringLiteral("cannot lock its lock file %1: %2").arg(fromNative(path), errnoText(error)));
      if (waited.elapsed() >= kLockWaitMs) {
        const QByteArray holder = ReadSafeFile(fromNative(path), 64).bytes.trimmed();
        return Failed(QStringLiteral("another program holds its lock file %1%2 for more than a second")
                          .arg(fromNative(path),
                               holder.isEmpty()
                                   ? QString()
                                   : QStringLiteral(" (pid %1)").arg(QString::fromLatin1(holder.left(20)))));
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
// synced, renamed over it.
Result<void, QString> replaceFile(const QByteArray& target, const QByteArray& bytes, const struct stat* existing) {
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
    return Failed(QStringLiteral("cannot write beside it: %1").arg(errnoText(errno)));
  auto fail = [&](int error) {
    ::close(fd);
    ::unlink(temporary.constData());
    return Failed(errnoText(error));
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
    return Failed(errnoText(error));
  }
  if (::rename(temporary.constData(), target.constData()) != 0) {
    const int error = errno;
    ::unlink(temporary.constData());
    return Failed(errnoText(error));
  }
  const QByteArray folder = native(QFileInfo(fromNative(target)).absolutePath());
  const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return Done{};
}

}  // namespace

SafeRead ReadSafeFile(const QString& path, qint64 limit) {
  SafeRead out;
  const Resolved r = resolve(QFile::encodeName(path), false);
  if (!r.why.isEmpty() || !r.exists) {
    out.missing = r.why.isEmpty();
    out.why = r.why;
    return out;
  }
  if (r.st.st_size > limit) {
    out.why = QStringLiteral("it is larger than %1").arg(SizeText(limit));
    return out;
  }
  // Non-blocking and not following a link: a FIFO or a link swapped in
  // since the look fails here or at the check below instead of waiting.
  const int fd = ::open(r.target.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    out.why = QStringLiteral("cannot open it: %1").arg(errnoText(errno));
    return out;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !sameFile(st, r.st)) {
    ::close(fd);
    out.why = QStringLiteral("it was replaced while it was opened");
    return out;
  }
  out.othersMayRead = (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
  // Up to one byte past the limit, which tells a file that grew since the
  // look.
  out.bytes.reserve(qsizetype(st.st_size) + 1);
  char buffer[65536];
  while (out.bytes.size() <= limit) {
    const ssize_t n = ::read(fd, buffer, size_t(std::min<qint64>(sizeof buffer, limit + 1 - out.bytes.size())));
    if (n > 0) {
      out.bytes.append(buffer, n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      out.why = QStringLiteral("cannot read it: %1").arg(errnoText(errno));
      break;
    }
  }
  ::close(fd);
  if (out.why.isEmpty() && out.bytes.size() > limit)
    out.why = QStringLiteral("it is larger than %1").arg(SizeText(limit));
  if (!out.why.isEmpty())
    out.bytes.clear();
  return out;
}

SafeTarget SafeWriteTarget(const QString& path) {
  const Resolved r = resolve(QFile::encodeName(path), true);
  return {QFile::decodeName(r.target), r.exists, r.why};
}

namespace {

// Opens path for appending by the rules: the descriptor in *fd and what it
// is in *st, or why not (and no descriptor).
Result<void, QString> openForAppend(const QString& path, int* fd, struct stat* st) {
  const QByteArray given = QFile::encodeName(path);
  for (int attempt = 0;; ++attempt) {
    const Resolved r = resolve(given, true);
    if (!r.why.isEmpty())
      return Failed(r.why);
    const int create = r.exists ? 0 : O_CREAT | O_EXCL;
    *fd = ::open(r.target.constData(),
                 O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC | create, 0666);
    if (*fd < 0) {
      // Another program made it between the look and the open: look again.
      if (errno == EEXIST && attempt == 0)
        continue;
      if (errno == ELOOP || errno == ENXIO)
        return Failed(QStringLiteral("it was replaced while it was opened"));
      return Failed(QStringLiteral("cannot open it: %1").arg(errnoText(errno)));
    }
    QString why;
    if (::fstat(*fd, st) != 0 || !S_ISREG(st->st_mode) || (r.exists && !sameFile(*st, r.st)))
      why = QStringLiteral("it was replaced while it was opened");
    else if (::geteuid() == 0 && st->st_uid != 0)
      why = QStringLiteral("it belongs to another user (uid %1), and root does not write into it").arg(st->st_uid);
    // A regular file never blocks, but the write should not see a flag
    // that was only there for the open.
    else if (const int flags = ::fcntl(*fd, F_GETFL); flags < 0 || ::fcntl(*fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
      why = QStringLiteral("cannot set it up for writing: %1").arg(errnoText(errno));
    if (why.isEmpty())
      return Done{};
    ::close(*fd);
    *fd = -1;
    return Failed(why);
  }
}

// Appends bytes in one write to the open file.
Result<void, QString> writeAppend(int fd, const QByteArray& bytes) {
  ssize_t n;
  do
    n = ::write(fd, bytes.constData(), size_t(bytes.size()));
  while (n < 0 && errno == EINTR);
  if (n < 0)
    return Failed(errnoText(errno));
  if (n != bytes.size())
    return Failed(QStringLiteral("only %1 of %2 bytes were written").arg(n).arg(bytes.size()));
  return Done{};
}

}  // namespace

Result<qint64, QString> AppendSafeFile(const QString& path, const QByteArray& bytes) {
  int fd = -1;
  struct stat st {};
  if (const Result<void, QString> opened = openForAppend(path, &fd, &st); !opened)
    return Failed(opened.failure());
  const Result<void, QString> written = writeAppend(fd, bytes);
  const qint64 size = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
  ::close(fd);
  if (!written)
    return Failed(written.failure());
  return size;
}

Result<void, QString> ReplaceSafeFile(const QString& path,
                                      const std::function<std::optional<QByteArray>(const QByteArray&)>& change) {
  const SafeTarget first = SafeWriteTarget(path);
  if (!first.ok())
    return Failed(first.why);
  if (!first.exists) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
      return Failed(QStringLiteral("cannot make the folder %1").arg(folder));
  }
  const QByteArray target = native(first.path);

  LockFile lock;
  if (const Result<void, QString> taken = lock.take(target + ".lock"); !taken)
    return taken;

  // Another writer may have changed the file while we waited; the look is
  // made again on the file itself, now that its link is behind us.
  const SafeTarget now = SafeWriteTarget(first.path);
  if (!now.ok())
    return Failed(now.why);
  const SafeRead current = ReadSafeFile(first.path);
  if (!current.ok())
    return Failed(current.why + QStringLiteral(", and it is left as it is"));
  struct stat st {};
  const bool exists = !current.missing && ::lstat(target.constData(), &st) == 0;
  const std::optional<QByteArray> bytes = change(current.bytes);
  if (!bytes)
    return Done{};
  if (const Result<void, QString> replaced = replaceFile(target, *bytes, exists ? &st : nullptr); !replaced)
    return replaced;
  const QFileInfo info(first.path);
  removeLeftovers(native(info.absolutePath()), native(info.fileName()));
  return Done{};
}

struct SafeAppender::Open {
  int fd = -1;
  struct stat st {};
  ~Open() {
    if (fd >= 0)
      ::close(fd);
  }
};

SafeAppender::SafeAppender(const QString& path) : m_path(path) {}
SafeAppender::~SafeAppender() = default;

Result<qint64, QString> SafeAppender::append(const QByteArray& bytes) {
  // One look at the path per append: whether the file there is still the
  // one open. A link is followed, as the open followed it.
  struct stat now {};
  if (m_open && (::stat(QFile::encodeName(m_path).constData(), &now) != 0 || !sameFile(now, m_open->st)))
    m_open.reset();
  if (!m_open) {
    auto open = std::make_unique<Open>();
    if (const Result<void, QString> opened = openForAppend(m_path, &open->fd, &open->st); !opened)
      return Failed(opened.failure());
    now = open->st;
    m_open = std::move(open);
  }
  if (const Result<void, QString> written = writeAppend(m_open->fd, bytes); !written) {
    m_open.reset();
    return Failed(written.failure());
  }
  // At least this: another program may have appended since the look.
  return qint64(now.st_size) + bytes.size();
}

QString OwnerText(unsigned uid) {
  passwd user{};
  passwd* found = nullptr;
  char buffer[1024];
  if (::getpwuid_r(uid_t(uid), &user, buffer, sizeof buffer, &found) == 0 && found)
    return QStringLiteral("%1 (uid %2)").arg(QString::fromLocal8Bit(found->pw_name)).arg(uid);
  return QStringLiteral("uid %1").arg(uid);
}

}  // namespace host
