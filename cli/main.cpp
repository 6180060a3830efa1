// kalden: the command-line sender and virtual board.
#include <QCoreApplication>

#include "cli/Cli.h"
#include "cli/Part.h"
#include "cli/Platform.h"

int main(int argc, char* argv[]) {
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
