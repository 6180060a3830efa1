// Deciding on POSIX whether a device is a serial port, without opening it:
// a character device, and for a legacy UART node only with a chip behind it.
#include "PosixSerial.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace serial::posix {

bool LegacyUartFitted(const QString& name, const QString& sysfsTtyRoot) {
  QFile type(sysfsTtyRoot + u'/' + name + QStringLiteral("/type"));
  if (!type.open(QIODevice::ReadOnly))
    return false;
  bool ok = false;
  const int portType = type.read(16).trimmed().toInt(&ok);
  return ok && portType != 0;
}

DevicePresence ProbeDevice(const QString& path, const QString& sysfsTtyRoot) {
  if (path.isEmpty())
    return {false, QStringLiteral("no device")};
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0)
    return {false, QString::fromLocal8Bit(::strerror(errno)).toLower()};
  if (!S_ISCHR(st.st_mode))
    return {false, QStringLiteral("not a character device")};
  // Every machine has ttyS0..ttyS31 nodes whether or not a UART is fitted;
  // sysfs tells the fitted ones by a port type other than 0 (unknown).
  static const QRegularExpression legacyUart(QStringLiteral("^ttyS[0-9]+$"));
  const QString name = QFileInfo(QFileInfo(path).canonicalFilePath()).fileName();
  if (legacyUart.match(name).hasMatch() && !LegacyUartFitted(name, sysfsTtyRoot))
    return {false, QStringLiteral("no UART fitted behind it")};
  return {true, QString()};
}

DevicePresence PosixBackend::probe(const QString& device) const {
  return ProbeDevice(device, m_paths.sysfsTtyRoot);
}

}  // namespace serial::posix
