// The exit statuses of kalden, the only numbers its commands end with.
#pragma once

namespace cli {

enum ExitCode : int {
  ExitOk = 0,
  ExitPortFailed = 1,  // the port could not be opened or configured
  ExitFailed = 1,      // anything else that failed: standard output could not be written
  ExitUsage = 2,       // bad command line
  ExitNotSent = 3,     // the frame text does not convert, or not every byte went out
  ExitSignalled = 128  // 128 + n: ended by signal n, as a shell expects
};

inline ExitCode SignalledExit(int signal) { return ExitCode(ExitSignalled + signal); }

}  // namespace cli
