// kalden: the command-line sender and virtual board.
#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>
#include <memory>

#include "cli/BoardWindow.h"
#include "cli/Cli.h"
#include "cli/Console.h"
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
    board::InstallWindowFactory();
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  // Without the options Qt has taken for itself (-geometry, -display, ...),
  // and on Windows read from the wide command line: argv has the ANSI code
  // page's letters, which turn "белый" into "?????".
  arguments = QCoreApplication::arguments();
  QCoreApplication::setApplicationName(QStringLiteral("kalden"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KALDEN_VERSION));
  const std::unique_ptr<QIODevice> output = cli::OpenStandardStream(cli::StandardStream::Output);
  const std::unique_ptr<QIODevice> errors = cli::OpenStandardStream(cli::StandardStream::Error);
  QTextStream out(output.get());
  QTextStream err(errors.get());
  return cli::Run(arguments, out, err);
}
