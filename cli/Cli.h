// The command-line program: sub-commands ports, frame, send, identify,
// serve, log and board (one file each in cli/commands/) over the same frame
// and serial units as the window (packaging/kalden.1 is their full
// reference). main() only creates the application object and calls Run;
// serve and the board's window run in kalden's part (cli/Part.h), the one
// that loads Qt Network and Widgets.
#pragma once

#include <QStringList>
#include <QTextStream>

#include "cli/ExitCode.h"

namespace cli {

// Runs the program with arguments (the first being the program name).
// Normal output goes to out, messages to err.
ExitCode Run(const QStringList& arguments, QTextStream& out, QTextStream& err);

// True when the arguments ask for the board window, so that main() can
// create a widget application instead of a core one.
bool WantsWindow(const QStringList& arguments);

// True when the arguments ask for what only kalden's part can do: hold
// serve's socket, or show the board window.
bool RunsInPart(const QStringList& arguments);

}  // namespace cli
