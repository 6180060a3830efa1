#include "PortMap.h"

#include "host/Settings.h"
#include "serial/Digits.h"

namespace serial {

std::optional<int> PortNumber(const QString& portName) {
  if (!portName.startsWith(QLatin1String("COM")))
    return std::nullopt;
  const QStringView digits = QStringView(portName).mid(3);
  // Only plain ASCII digits without a leading zero: "COM03", "COM+3" and
  // "COM 3" are other names, not COM3.
  if (!digits.isEmpty() && digits.front() == u'0')
    return std::nullopt;
  return ParseDigits(digits, 5);
}

QString BuiltInDevice(int number) {
  if (number >= 1 && number <= 4)
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
  if (number >= 5 && number <= 12)
    return QStringLiteral("/dev/ttyUSB%1").arg(number - 5);
  if (number >= 13 && number <= 20)
    return QStringLiteral("/dev/ttyACM%1").arg(number - 13);
  return {};
}

QString DevicePath(const QString& portName) {
  const std::optional<int> number = PortNumber(portName);
  if (!number)
    return {};
  const std::optional<QString> mapped =
      host::LookupSetting(QString::fromLatin1(host::AppName), QStringLiteral("Ports"),
                          QStringLiteral("COM%1").arg(*number));
  if (mapped) {
    const QString path = mapped->trimmed();
    // "COM7=ttyUSB3" names a device under /dev, never one relative to
    // whatever folder the program was started in.
    if (!path.isEmpty() && !path.startsWith(u'/'))
      return QStringLiteral("/dev/") + path;
    return path;
  }
  return BuiltInDevice(*number);
}

}  // namespace serial
