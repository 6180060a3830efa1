// What kalden serve does once its command line is read: holds the port and
// serves until it ends. It lives in kalden's part, the one that loads Qt
// Network (cli/ServeRunner.cpp), which installs it before it runs the
// command line; kalden itself hands serve to that part.
#pragma once

#include <QTextStream>

#include "cli/ExitCode.h"
#include "cli/Serve.h"

namespace serve {

using Runner = cli::ExitCode (*)(const Server::Options& options, QTextStream& out, QTextStream& err);
void SetRunner(Runner runner);
Runner GetRunner();

// Makes this program's serve the one of cli/ServeRunner.cpp.
void InstallRunner();

}  // namespace serve
