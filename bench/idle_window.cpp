// The program's own window, started exactly as kalden-send starts it, and
// ended as soon as it is shown and idle; with "--close", closed as a window
// manager closes it (CloseOnRequest.h).
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "CloseOnRequest.h"
#include "app/Startup.h"
#include "app/frmSerial.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  PrepareApplication();
  frmSerial window;
  window.show();
  if (bench::CloseRequested(argc, argv)) {
    bench::CloseWhenIdle(window);
    return QApplication::exec();
  }
  QTimer::singleShot(0, &app, [] {
    std::fputs("idle\n", stdout);
    std::fflush(stdout);
    QCoreApplication::quit();
  });
  return QApplication::exec();
}
