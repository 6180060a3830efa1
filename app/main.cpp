// kalden-send: the window program.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "app/Startup.h"
#include "app/frmSerial.h"
#include "host/Descriptors.h"
#include "host/gui/DisplayGuard.h"

namespace {

// Answered before any window system is touched, so they work anywhere.
bool answersWithoutAWindow(int argc, char* argv[]) {
  // The scan starts at 1 because argv[0] is the program's own name. The first match decides:
  // "--version --help" prints the version and stops there.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "Usage: kalden-send [Qt options]\n"
          "Sets up an LED free-places board over a serial line, in one window.\n"
          "Ctrl+Return sends the frame shown, as the send button does.\n"
          "Settings: $XDG_CONFIG_HOME/Kalden_Dostrel.ini (~/.config by default).\n"
          "Qt options such as -platform NAME and -display :N are passed on to Qt.\n"
          "Exit status 2: no display could be opened.\n");
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kalden-send %s\n", KALDEN_VERSION);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before Qt opens anything: the port a send opens must never become
  // standard error, where Qt's warnings go.
  if (!host::TakeClosedStandardDescriptors())
    return 1;
  if (answersWithoutAWindow(argc, argv))
    return 0;
  std::unique_ptr<QApplication> app;
  {
    const host::DisplayGuard guard(QStringLiteral("kalden-send"), argc, argv);
    app = std::make_unique<QApplication>(argc, argv);
  }
  PrepareApplication();
  try {
    frmSerial window;
    window.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalden-send: the window could not be created: %s\n", e.what());
    return 1;
  }
}
