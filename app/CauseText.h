// The cause of a failed open or send in Russian, for the details of the
// window's message boxes: the same causes and facts as the command line's
// English line (the device, its group and the command that helps, the
// holder and its program), in the window's language.
#pragma once

#include <QString>

#include "serial/Backend.h"
#include "serial/PortFailure.h"

// One line that says why, or an empty text for a failure with nothing to
// add. Reads what the failure does not hold (whether the device exists,
// its group) from the system, through the port's backend, at the time of
// the call; opens nothing.
QString CauseText(const serial::PortFailure& failure, const serial::Backend& backend);
