// kalden-send: the window program.
#include <QApplication>
#include <cstdio>
#include <exception>

#include "app/Startup.h"
#include "app/frmSerial.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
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
