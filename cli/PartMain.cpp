// kalden's part: the program as a whole, with serve's socket and the board's
// window, for kalden to load when it is asked for either (cli/Part.h).
#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>
#include <memory>
#include <type_traits>

#include "cli/BoardWindow.h"
#include "cli/Cli.h"
#include "cli/Part.h"
#include "cli/Platform.h"
#include "cli/ServeRunner.h"
#include "host/gui/DisplayGuard.h"

extern "C" Q_DECL_EXPORT const char* kalden_part_version() {
  static_assert(std::is_same_v<decltype(&kalden_part_version), cli::PartVersion>);
  return KALDEN_VERSION;
}

extern "C" Q_DECL_EXPORT int kalden_part_main(int argc, char** argv, const QStringList& arguments) {
  static_assert(std::is_same_v<decltype(&kalden_part_main), cli::PartMain>);
  serve::InstallRunner();
  // Only the board window needs a display; serve runs headless.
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
  return cli::RunProgram();
}
