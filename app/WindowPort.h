// The window's road to the port: the serial module's procedures as the send
// action calls them. OpenPort shows its own message box when the port cannot
// be opened or configured; everything beneath it returns failures as values,
// and the boxes are made from those by FailureMessages (serial/PortFailure.h),
// the same texts that kalden prints, but for their details, which give the
// cause in Russian (CauseText.h). A press is one send session: each frame
// handed over is logged.
#pragma once

#include <QString>
#include <optional>

#include "serial/PortFailure.h"
#include "serial/SendSession.h"

namespace app {

// The one port of the window.
serial::Port& WindowPort();

// Opens portName with settings; on failure shows the open's box of the
// failing step and returns false.
bool OpenPort(const QString& portName, const QString& settings);

// Writes the frame to the port OpenPort opened and logs it; after an open
// that failed, only logs it, with the open's failure.
serial::Written SendFrame(const QString& frameText);

// Why the send log could not take the line of the frame SendFrame handed
// over last in this press, if it could not.
std::optional<QString> SendLogFailure();

// The number of bytes that reached the line; 0 when the text does not
// convert or no port is open.
qint16 WritePort(const QString& frameText);

// Up to 255 received bytes, one Latin-1 character per byte, or the empty
// text; and a bounded wait for what was written to leave. Nothing in the
// window calls them; they complete the module's procedures.
QString ReadPort();
void FlushPort();
const serial::PortBufferArray& PortBuffer();

// Closes the port; does nothing when none is open.
void ClosePort();

// Shows the boxes for failure that shownBy shows, in order.
void ShowMessages(const serial::PortFailure& failure, serial::PortMessage::ShownBy shownBy);

}  // namespace app
