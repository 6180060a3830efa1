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

PortMapping MapPortName(const QString& portName) {
  const std::optional<int> number = PortNumber(portName);
  if (!number)
    return {};
  const std::optional<QString> mapped =
      PortsComeFromSettings()
          ? host::LookupSetting(QString::fromLatin1(host::AppName), QStringLiteral("Ports"),
                                QStringLiteral("COM%1").arg(*number))
          : std::nullopt;
  if (mapped) {
    const QString value = mapped->trimmed();
    return {PortMapping::Source::Settings, value.isEmpty() ? QString() : DeviceOfEntry(value)};
  }
  return {PortMapping::Source::BuiltIn, BuiltInDevice(*number)};
}

QString DevicePath(const QString& portName) { return MapPortName(portName).device; }

}  // namespace serial
