// Port discovery: whether a serial port COMn exists, decided without opening
// or reserving it, so that a port another program holds is still listed.
#pragma once

#include <QtGlobal>

namespace serial {

// 1 when "COM" + portNumber maps to a serial device that is present, else 0.
// The number is taken by reference, as the window hands over its loop
// counter, and is left as it is.
qint32 PortExists(qint16& portNumber);

}  // namespace serial
