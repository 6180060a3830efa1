// kalden-send: the window program.
#include <QApplication>
#include <cstdio>
#include <exception>

#include "app/SessionEnd.h"
#include "app/frmSerial.h"
#include "host/widgets/Font.h"
#include "host/widgets/MessageBoxSink.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kalden-send"));
  QApplication::setDesktopFileName(QStringLiteral("kalden-send"));
  host::RegisterBundledFonts();
  host::InstallMessageBoxSink();
  CloseWindowsOnTerminationSignals();
  try {
    frmSerial window;
    window.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalden-send: the window could not be created: %s\n", e.what());
    return 1;
  }
}
