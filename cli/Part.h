// kalden's part: serve's socket and the board's window, with Qt Network
// and Widgets, in a library of its own (kalden-part.so, kalden-part.dll)
// that kalden loads for those alone. A one-shot command (send, frame,
// ports, identify, log) then starts with Qt Core only.
#pragma once

#include <QString>
#include <QStringList>

#include "cli/ExitCode.h"

namespace cli {

// What the part exports: the whole program, as main() would run it.
using PartMain = int (*)(int argc, char** argv, const QStringList& arguments);
inline constexpr char kPartMainName[] = "kalden_part_main";

// Loads the part and runs the program in it; a part that cannot be loaded
// is said on standard error and ends the program with ExitFailed.
ExitCode RunPart(int argc, char** argv, const QStringList& arguments);

// Names the program and runs its command line on standard output and
// error: what is left of main() once the application object is made.
ExitCode RunProgram();

// The folder of the running program (platform half).
QString ExecutableFolder();

}  // namespace cli
