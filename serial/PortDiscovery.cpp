#include "PortDiscovery.h"

#include <QString>

#include "serial/PortMap.h"
#include "serial/PosixSerial.h"

namespace serial {

qint32 PortExists(qint16& portNumber) {
  const QString name = QStringLiteral("COM") + QString::number(portNumber);
  return posix::IsSerialDevicePresent(DevicePath(name)) ? 1 : 0;
}

}  // namespace serial
