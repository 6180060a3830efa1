// kalden: the command-line sender and virtual board.
#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>
#include <memory>

#include "cli/BoardWindow.h"
#include "cli/Cli.h"
#include "cli/Platform.h"
#include "host/gui/DisplayGuard.h"

int main(int argc, char* argv[]) {
  cli::PrepareConsole();
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments << QString::fromLocal8Bit(argv[i]);
  // Only the board window needs a display; everything else runs headless.
  std::unique_ptr<QCoreApplication> app;
  if (cli::WantsWindow(arguments)) {
    // Qt would abort here, advising a reinstall.
    if (const QString why = cli::WhyNoWindowCanBeShown(); !why.isEmpty()) {
      QTextStream(stderr) << "kalden board: --window needs a display, and " << why
                          << "; leave out --window to have the frames printed only\n";
      return cli::ExitUsage;
    }
    {
      // A display that is named but cannot be opened: one line, status 2.
      const host::DisplayGuard guard(QStringLiteral("kalden board"), argc, argv,
                                     QStringLiteral("; leave out --window to have the frames printed only"));
      app = std::make_unique<QApplication>(argc, argv);
    }
    // Qt has taken its own options (-geometry, -display, ...) out of argv.
    arguments.clear();
    for (int i = 0; i < argc; ++i)
      arguments << QString::fromLocal8Bit(argv[i]);
    board::InstallWindowFactory();
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName(QStringLiteral("kalden"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KALDEN_VERSION));
  QTextStream out(stdout);
  QTextStream err(stderr);
  return cli::Run(arguments, out, err);
}
