// What the safe open does the same on every platform: how sizes are said,
// and the one line for a file passed over.

#include "host/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QSet>
#include <QTextStream>

namespace host {
namespace {

struct Warnings {
  QMutex mutex;
  QSet<QString> told;
  FileWarningSink sink;
};

Warnings& warnings() {
  static Warnings w;
  return w;
}

}  // namespace

QString SizeText(qint64 bytes) {
  constexpr qint64 MiB = 1024 * 1024;
  if (bytes >= MiB && bytes % MiB == 0)
    return QStringLiteral("%1 MiB").arg(bytes / MiB);
  return QStringLiteral("%1 bytes").arg(bytes);
}

void WarnFileIgnored(const QString& path, const QString& why) {
  Warnings& w = warnings();
  QMutexLocker lock(&w.mutex);
  if (w.told.contains(path))
    return;
  w.told.insert(path);
  const QString program = QCoreApplication::instance() ? QCoreApplication::applicationName()
                                                       : QStringLiteral("kalden");
  const QString line = QStringLiteral("%1: ignoring %2: %3").arg(program, QDir::toNativeSeparators(path), why);
  if (w.sink)
    w.sink(line);
  else
    QTextStream(stderr) << line << Qt::endl;
}

FileWarningSink SetFileWarningSink(FileWarningSink sink) {
  Warnings& w = warnings();
  QMutexLocker lock(&w.mutex);
  w.told.clear();
  return std::exchange(w.sink, std::move(sink));
}

}  // namespace host
