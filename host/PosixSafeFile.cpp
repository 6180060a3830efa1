// The safe open on a POSIX system (SafeFile.h): every path is looked at
// with lstat, a link is resolved once and judged by who owns it and what
// it leads to, and what is then opened (non-blocking, never following a
// link that appeared since) is checked with fstat to be the file that was
// judged.

#include "host/SafeFile.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

struct Resolved {
  QByteArray target;  // the path to open: the given one, or where its link leads
  struct stat st {};  // of the target, when it exists
  bool exists = false;
  QString why;
};

Resolved resolve(const QByteArray& path, bool forWriting) {
  Resolved r;
  r.target = path;
  struct stat link {};
  if (::lstat(path.constData(), &link) != 0) {
    if (errno != ENOENT)
      r.why = QStringLiteral("cannot reach it: %1").arg(errnoText(errno));
    return r;
  }
  r.exists = true;
  r.st = link;
  const uid_t me = ::geteuid();
  const bool isLink = S_ISLNK(link.st_mode);
  if (isLink) {
    char real[PATH_MAX];
    if (!::realpath(path.constData(), real) || ::stat(real, &r.st) != 0) {
      const int error = errno;
      r.why = error == ENOENT ? QStringLiteral("it is a link to %1, which does not exist")
                                    .arg(QFile::symLinkTarget(QFile::decodeName(path)))
                              : QStringLiteral("cannot follow its link: %1").arg(errnoText(error));
      return r;
    }
    r.target = real;
    if (forWriting && me == 0 && link.st_uid != 0) {
      r.why = QStringLiteral("it is a link of another user (uid %1), which root does not write through")
                  .arg(link.st_uid);
      return r;
    }
    if (r.st.st_uid != link.st_uid && r.st.st_uid != me) {
      r.why = QStringLiteral("it is a link to %1, which belongs to neither the link's owner nor you")
                  .arg(QFile::decodeName(r.target));
      return r;
    }
  }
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

QString AppendSafeFile(const QString& path, const QByteArray& bytes, qint64* sizeAfter) {
  const QByteArray given = QFile::encodeName(path);
  for (int attempt = 0;; ++attempt) {
    const Resolved r = resolve(given, true);
    if (!r.why.isEmpty())
      return r.why;
    const int create = r.exists ? 0 : O_CREAT | O_EXCL;
    const int fd = ::open(r.target.constData(),
                          O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC | create, 0666);
    if (fd < 0) {
      // Another program made it between the look and the open: look again.
      if (errno == EEXIST && attempt == 0)
        continue;
      if (errno == ELOOP || errno == ENXIO)
        return QStringLiteral("it was replaced while it was opened");
      return QStringLiteral("cannot open it: %1").arg(errnoText(errno));
    }
    struct stat st {};
    QString why;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (r.exists && !sameFile(st, r.st)))
      why = QStringLiteral("it was replaced while it was opened");
    else if (::geteuid() == 0 && st.st_uid != 0)
      why = QStringLiteral("it belongs to another user (uid %1), and root does not write into it").arg(st.st_uid);
    // A regular file never blocks, but the write should not see a flag
    // that was only there for the open.
    else if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
      why = QStringLiteral("cannot set it up for writing: %1").arg(errnoText(errno));
    if (why.isEmpty()) {
      ssize_t n;
      do
        n = ::write(fd, bytes.constData(), size_t(bytes.size()));
      while (n < 0 && errno == EINTR);
      if (n < 0)
        why = errnoText(errno);
      else if (n != bytes.size())
        why = QStringLiteral("only %1 of %2 bytes were written").arg(n).arg(bytes.size());
      else if (sizeAfter)
        *sizeAfter = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
    }
    ::close(fd);
    return why;
  }
}

}  // namespace host
