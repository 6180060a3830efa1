// The safe open on Windows (SafeFile.h). There are no FIFOs or device
// nodes at a file's path and no root, so what is left of the rules is:
// only a regular file, no link followed into a file of someone else's
// (refused as a whole: a link there is no place the program made), and a
// bounded read. A replacement is a QSaveFile under a QLockFile.

#include "host/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

namespace host {
namespace {

QString refusal(const QFileInfo& info) {
  if (info.isSymLink() || info.isJunction())
    return QStringLiteral("it is a link to %1, which the program does not follow").arg(info.symLinkTarget());
  if (!info.isFile())
    return QStringLiteral("it is %1, not a regular file")
        .arg(info.isDir() ? QStringLiteral("a folder") : QStringLiteral("not a regular file"));
  return {};
}

}  // namespace

SafeRead ReadSafeFile(const QString& path, qint64 limit) {
  SafeRead out;
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) {
    out.missing = true;
    return out;
  }
  if (out.why = refusal(info); !out.why.isEmpty())
    return out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    out.why = QStringLiteral("cannot open it: %1").arg(file.errorString());
    return out;
  }
  out.bytes = file.read(limit + 1);
  if (out.bytes.size() > limit) {
    out.bytes.clear();
    out.why = QStringLiteral("it is larger than %1").arg(SizeText(limit));
  }
  return out;
}

SafeTarget SafeWriteTarget(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink())
    return {path, false, {}};
  return {path, true, refusal(info)};
}

Result<qint64, QString> AppendSafeFile(const QString& path, const QByteArray& bytes) {
  if (const SafeTarget target = SafeWriteTarget(path); !target.ok())
    return Failed(target.why);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
    return Failed(QStringLiteral("cannot open it: %1").arg(file.errorString()));
  if (file.write(bytes) != bytes.size())
    return Failed(file.errorString());
  return file.size();
}

Result<void, QString> ReplaceSafeFile(const QString& path,
                                      const std::function<std::optional<QByteArray>(const QByteArray&)>& change) {
  const SafeRead current = ReadSafeFile(path);
  if (!current.ok())
    return Failed(current.why + QStringLiteral(", and it is left as it is"));
  const std::optional<QByteArray> bytes = change(current.bytes);
  if (!bytes)
    return Done{};
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder))
    return Failed(QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(folder)));
  // Two writers at once: the lock file keeps the second from replacing
  // what the first wrote with a change made to the older text.
  QLockFile lock(path + QStringLiteral(".lock"));
  if (!lock.tryLock(1000))
    return Failed(QStringLiteral("another program holds its lock file %1.lock for more than a second")
                      .arg(QDir::toNativeSeparators(path)));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
    return Failed(file.errorString());
  return Done{};
}

struct SafeAppender::Open {};

SafeAppender::SafeAppender(const QString& path) : m_path(path) {}
SafeAppender::~SafeAppender() = default;

// An open file here could not be renamed by another program's rotation: it
// is opened for each append.
Result<qint64, QString> SafeAppender::append(const QByteArray& bytes) { return AppendSafeFile(m_path, bytes); }

}  // namespace host
