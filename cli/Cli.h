// The command-line program: sub-commands ports, frame, send, identify, log,
// serve and board (one file each in cli/commands/) over the same frame and
// serial units as the window (packaging/kalden.1 is their full reference).
// main() only creates the application object and calls Run.
#pragma once

#include <QStringList>
#include <QTextStream>
#include <functional>

namespace cli {

enum ExitCode : int {
  ExitOk = 0,
  ExitPortFailed = 1,  // the port could not be opened or configured
  ExitFailed = 1,      // anything else that failed: standard output could not be written
  ExitUsage = 2,       // bad command line
  ExitNotSent = 3,     // the frame text does not convert, or not every byte went out
};

// Runs the program with arguments (the first being the program name).
// Normal output goes to out, messages to err.
int Run(const QStringList& arguments, QTextStream& out, QTextStream& err);

// True when the arguments ask for the board window, so that main() can
// create a widget application instead of a core one.
bool WantsWindow(const QStringList& arguments);

}  // namespace cli
