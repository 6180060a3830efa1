// Where the send log lives on Windows: the user's local application data.
#include <QDir>

#include "serial/SendLog.h"

namespace serial {

QString SendLogStateFolder() {
  const QString base = qEnvironmentVariable("LOCALAPPDATA");
  if (base.isEmpty())
    return QDir::homePath() + QStringLiteral("/AppData/Local");
  return base;
}

}  // namespace serial
