// The sending of kalden send and kalden identify: every frame text checked
// first, then all written back to back in one open of the port, each logged.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

namespace cli {

// Converts every text first, so that a bad one sends nothing at all, then
// writes them back to back in one open of the port and logs each.
ExitCode sendFrames(const QString& program, const Target& target, const QStringList& texts, int waitMs,
                    bool windowMessages, QTextStream& err);

}  // namespace cli
