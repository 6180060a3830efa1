// The program's own window, started exactly as kalden-send starts it, and
// ended as soon as it is shown and idle.
#include <QApplication>
#include <QTimer>
#include <cstdio>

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
  frmSerial window;
  window.show();
  QTimer::singleShot(0, &app, [] {
    std::fputs("idle\n", stdout);
    std::fflush(stdout);
    QCoreApplication::quit();
  });
  return QApplication::exec();
}
