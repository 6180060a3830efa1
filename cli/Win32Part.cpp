/*
 * Finds the folder of the running executable, with forward slashes, or gives an empty string when
 * Windows cannot supply the whole path.
 */
#include <QDir>
#include <QFileInfo>
#include <windows.h>

#include "cli/Part.h"

namespace cli {

QString ExecutableFolder() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
  if (n == 0 || n >= std::size(path))
    return QString();
  return QFileInfo(QDir::fromNativeSeparators(QString::fromWCharArray(path, int(n)))).path();
}

}  // namespace cli
