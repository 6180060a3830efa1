/*
 * Resolves /proc/self/exe, so a start through a symlink still gives the real program's folder.
 */
#include <QFileInfo>

#include "cli/Part.h"

namespace cli {

QString ExecutableFolder() {
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
}

}  // namespace cli
