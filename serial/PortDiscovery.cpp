/*
 * Answers questions about a port name by mapping it to a device path and asking the backend about
 * that path. Probe is the central step: PortExists reduces its result to a number, and
 * WhyPortIsClosedToUser takes a probe made earlier. PortDescription does its own mapping, as it
 * needs only the path.
 */
#include "PortDiscovery.h"

#include <QFileInfo>

#include "serial/Backend.h"

namespace serial {

PortProbe Probe(const QString& portName, const Backend& backend) {
  PortMapping mapping = MapPortName(portName);
  PortProbe probe;
  probe.portName = portName;
  probe.source = mapping.source;
  probe.device = mapping.device;
  // Only the list is moved out; the device and source of mapping are still read below.
  probe.passedOver = std::move(mapping.passedOver);
  if (!mapping.device.isEmpty()) {
    const DevicePresence presence = backend.probe(mapping.device);
    probe.exists = presence.exists;
    probe.present = presence.present;
    probe.whyNot = presence.whyNot;
  } else if (mapping.source == PortMapping::Source::NotAPortName) {
    probe.whyNot = QStringLiteral("not a port name");
  } else if (mapping.source == PortMapping::Source::Settings) {
    probe.whyNot = QStringLiteral("no device (empty entry)");
  } else {
    probe.whyNot = QStringLiteral("no device (no built-in one)");
  }
  return probe;
}

QString PortDescription(const QString& portName, const Backend& backend) {
  const QString device = MapPortName(portName).device;
  if (device.isEmpty())
    return {};
  // The device itself rather than the link that leads to it: a by-id name
  // is long, and the kernel's name is the one other tools show.
  const QString canonical = QFileInfo(device).canonicalFilePath();
  // canonicalFilePath is empty for a path that does not exist, so an unplugged adapter is shown by
  // its mapped path.
  const QString shown = canonical.isEmpty() ? device : canonical;
  const QString adapter = backend.adapterName(device);
  return adapter.isEmpty() ? shown : shown + QStringLiteral(", ") + adapter;
}

QString WhyPortIsClosedToUser(const PortProbe& probe, const Backend& backend) {
  // A port that is not present gets an empty answer too, so empty alone does not mean that it can
  // be opened.
  if (!probe.present || backend.mayOpen(probe.device))
    return {};
  return backend.accessAdvice(probe.device);
}

qint32 PortExists(qint16& portNumber, const Backend& backend) {
  return Probe(QStringLiteral("COM") + QString::number(portNumber), backend).present ? 1 : 0;
}

}  // namespace serial
