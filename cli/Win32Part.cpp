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

// Beside kalden.exe, whose folder's access list (Program Files: written by
// administrators alone) is what keeps other code out; the loader still
// checks the part's version.
QString WhyPartIsNotTrusted(const QString&) { return {}; }

}  // namespace cli
