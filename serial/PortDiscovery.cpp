#include "PortDiscovery.h"

#include <QString>

#include "serial/PortMap.h"
#include "serial/SerialPort.h"

namespace serial {

qint32 PortExists(qint16& portNumber) {
  const QString name = QStringLiteral("COM") + QString::number(portNumber);
  const QString device = DevicePath(name);
  return !device.isEmpty() && ModulePort().backend().probe(device).present ? 1 : 0;
}

}  // namespace serial
