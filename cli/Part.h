// kalden's part: serve's socket and the board's window, with Qt Network
// and Widgets, in a library of its own (kalden-part.so, kalden-part.dll)
// that kalden loads for those alone. A one-shot command (send, frame,
// ports, identify, log) then starts with Qt Core only.
#pragma once

#include <QString>
#include <QStringList>

#include "cli/ExitCode.h"

namespace cli {

// What the part exports: the whole program, as main() would run it, and
// the version of kalden it was built with, which must be the loader's: a
// part left from another build would run its own idea of the program.
using PartMain = int (*)(int argc, char** argv, const QStringList& arguments);
inline constexpr char kPartMainName[] = "kalden_part_main";
using PartVersion = const char* (*)();
inline constexpr char kPartVersionName[] = "kalden_part_version";

// Loads the part and runs the program in it; a part that cannot be loaded,
// or may not be, is said on standard error and ends the program with
// ExitFailed.
ExitCode RunPart(int argc, char** argv, const QStringList& arguments);

// Why the part at path may not be loaded, or the empty text (platform
// half). Its code runs as the user running kalden (root's serve
// included), so on a POSIX system the file and every folder on its way
// must belong to root or to that user and be writable by no one else.
QString WhyPartIsNotTrusted(const QString& path);

// Names the program and runs its command line on standard output and
// error: what is left of main() once the application object is made.
ExitCode RunProgram();

// The folder of the running program (platform half).
QString ExecutableFolder();

}  // namespace cli
