// Port discovery: whether a serial port COMn exists, decided without opening
// or reserving it, so that a port another program holds is still listed.
#pragma once

#include <QString>
#include <QtGlobal>

#include "serial/PortMap.h"

namespace serial {

class Backend;

// What a port name leads to, and whether a serial port is there.
struct PortProbe {
  QString portName;
  PortMapping::Source source = PortMapping::Source::NotAPortName;
  QString device;                 // empty when the name maps to no device
  bool exists = false;            // the device path names something
  bool present = false;           // and that is a serial port
  QString whyNot;                 // lower case ("no device (empty entry)"); empty when present
  host::IgnoredFiles passedOver;  // the map files refused on the way
};

// Looks portName up in the port map and asks backend about the device;
// opens nothing.
PortProbe Probe(const QString& portName, const Backend& backend);

// What the port list's tooltip says about portName: the device behind it
// and, where the system tells, the adapter's maker and model
// ("/dev/ttyUSB0, FTDI FT232R USB UART"). Empty when the name leads to no
// device. Opens nothing.
QString PortDescription(const QString& portName, const Backend& backend);

// Empty when this user may open the present port of probe, or when
// backend cannot tell without opening it; otherwise why not and what helps,
// as a failed open's cause says it ("permission denied on /dev/ttyS0
// (group dialout): add your user to the group with ..."). Opens nothing.
QString WhyPortIsClosedToUser(const PortProbe& probe, const Backend& backend);

// 1 when "COM" + portNumber maps to a serial device that backend finds
// present, else 0. The number is taken by reference, as the window hands
// over its loop counter, and is left as it is.
qint32 PortExists(qint16& portNumber, const Backend& backend);

}  // namespace serial
