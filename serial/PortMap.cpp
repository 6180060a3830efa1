#include "PortMap.h"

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

QStringList PortMapFiles::inOrder() const {
  QStringList files;
  for (const QString& file : {user, site, oldStore}) {
    if (!file.isEmpty())
      files << file;
  }
  return files;
}

PortMapping MapPortName(const QString& portName) { return MapPortName(portName, DefaultPortMapFiles()); }

PortMapping MapPortName(const QString& portName, const PortMapFiles& files) {
  const std::optional<int> number = PortNumber(portName);
  if (!number)
    return {};
  // A well-formed name is its own key ("COM" and the number's plain
  // digits). The files are gone through in place: this runs at every open.
  host::IgnoredFiles passedOver;
  if (PortsComeFromSettings()) {
    for (const QString* file : {&files.user, &files.site, &files.oldStore}) {
      if (file->isEmpty())
        continue;
      const host::Result<std::optional<QString>, QString> entry = PortMapEntry(*file, portName);
      if (!entry) {
        passedOver.append({*file, entry.failure()});
        continue;
      }
      if (const std::optional<QString>& mapped = *entry) {
        const QString value = mapped->trimmed();
        return {PortMapping::Source::Settings, value.isEmpty() ? QString() : DeviceOfEntry(value), *file,
                std::move(passedOver)};
      }
    }
  }
  return {PortMapping::Source::BuiltIn, BuiltInDevice(*number), {}, std::move(passedOver)};
}

QString DevicePath(const QString& portName) { return MapPortName(portName).device; }

}  // namespace serial
