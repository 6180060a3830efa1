// What the safe open does the same on every platform: how sizes are said,
// and the one line for a file passed over.

#include "host/SafeFile.h"

#include <QDir>

namespace host {

QString SizeText(qint64 bytes) {
  constexpr qint64 MiB = 1024 * 1024;
  if (bytes >= MiB && bytes % MiB == 0)
    return QStringLiteral("%1 MiB").arg(bytes / MiB);
  return QStringLiteral("%1 bytes").arg(bytes);
}

QString IgnoredFileLine(const QString& program, const IgnoredFile& file) {
  return QStringLiteral("%1: ignoring %2: %3").arg(program, QDir::toNativeSeparators(file.path), file.why);
}

QStringList IgnoredFileLines::take(const IgnoredFiles& files) {
  QStringList lines;
  for (const IgnoredFile& file : files) {
    if (m_told.contains(file.path))
      continue;
    m_told.insert(file.path);
    lines << IgnoredFileLine(m_program, file);
  }
  return lines;
}

}  // namespace host
