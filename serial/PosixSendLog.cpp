// Where the send log lives on a POSIX desktop: the XDG state folder.
#include <QDir>

#include "serial/SendLog.h"

namespace serial {

QString SendLogStateFolder() {
  const QString base = qEnvironmentVariable("XDG_STATE_HOME");
  // Relative values are to be ignored, as for every XDG variable.
  if (base.isEmpty() || !QDir::isAbsolutePath(base))
    return QDir::homePath() + QStringLiteral("/.local/state");
  return base;
}

}  // namespace serial
