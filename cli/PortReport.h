// How kalden tells why a port failed: the window's message boxes for the
// failure, word for word, one a line on standard error, then "kalden: " and
// the cause line.
#pragma once

#include <QTextStream>

#include "serial/PortFailure.h"

namespace cli {

enum class Boxes {
  None,      // only the cause (--cause-only)
  OpenPort,  // the open's own box (a program that only opens: serve, board)
  All,       // every box the window shows for it, as a send does
};

void PrintPortFailure(const serial::PortFailure& failure, const serial::Backend& backend, Boxes boxes,
                      QTextStream& err);

// A send log that could not take a frame's line (why is the log's "cannot
// write the send log PATH: WHY"): one line, the sending going on.
void PrintSendLogFailure(const QString& why, QTextStream& err);

}  // namespace cli
