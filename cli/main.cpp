// kalden: the command-line sender and virtual board.
#include <QCoreApplication>

#include "cli/Cli.h"
#include "cli/Part.h"
#include "cli/Platform.h"
#include "host/Descriptors.h"

int main(int argc, char* argv[]) {
  // Before anything opens a file: serve's port must never become standard
  // error. Without a null device there is nowhere safe to say so.
  if (!host::TakeClosedStandardDescriptors())
    return cli::ExitFailed;
  cli::PrepareConsole();
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments << QString::fromLocal8Bit(argv[i]);
  // Qt Network and Widgets are loaded only for what needs them.
  if (cli::RunsInPart(arguments))
    return cli::RunPart(argc, argv, arguments);
  QCoreApplication app(argc, argv);
  return cli::RunProgram();
}
