// The part on a POSIX system: where the program is, and whether the part
// found there may be loaded, judged by who owns it and its folders and
// who may write them.
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/Part.h"
#include "host/SafeFile.h"

namespace cli {

namespace {

// Why someone other than root or this user could put other code at path:
// the file or folder there is theirs, or they may write to it. A sticky
// folder (/tmp) lets no one remove or rename what is not theirs, so its
// being writable to all changes nothing in it that is ours.
QString whyNotOurs(const QByteArray& path, bool folder) {
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0)
    return QStringLiteral("cannot look at %1: %2")
        .arg(QFile::decodeName(path), QString::fromLocal8Bit(::strerror(errno)));
  const QString name = QFile::decodeName(path);
  if (!S_ISLNK(st.st_mode) && !(folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)))
    return QStringLiteral("%1 is not a regular file").arg(name);
  if (st.st_uid != 0 && st.st_uid != ::geteuid())
    return QStringLiteral("%1 belongs to %2, neither root nor the user running kalden")
        .arg(name, host::OwnerText(st.st_uid));
  // A link's own mode means nothing; it is judged as a path above.
  const bool sticky = folder && (st.st_mode & S_ISVTX);
  if (!S_ISLNK(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) && !sticky)
    return QStringLiteral("%1 may be changed by %2 (mode %3)")
        .arg(name, st.st_mode & S_IWOTH ? QStringLiteral("every user") : QStringLiteral("its group"))
        .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
  return {};
}

}  // namespace

QString ExecutableFolder() {
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
}

QString WhyPartIsNotTrusted(const QString& path) {
  const QByteArray given = QFile::encodeName(path);
  char real[PATH_MAX];
  if (!::realpath(given.constData(), real))
    return QStringLiteral("cannot follow %1: %2").arg(path, QString::fromLocal8Bit(::strerror(errno)));
  // The file and every folder up to the root, on the way as given (where a
  // link may stand) and on the real one.
  QSet<QByteArray> judged;
  for (QByteArray way : {given, QByteArray(real)}) {
    bool folder = false;
    while (!way.isEmpty()) {
      if (!judged.contains(way)) {
        judged.insert(way);
        if (const QString why = whyNotOurs(way, folder); !why.isEmpty())
          return why;
      }
      if (way == "/")
        break;
      const qsizetype slash = way.lastIndexOf('/');
      way = slash > 0 ? way.left(slash) : QByteArray(slash == 0 ? "/" : "");
      folder = true;
    }
  }
  return {};
}

}  // namespace cli
