// The floor for start-up: a bare Qt window built the same way as the
// program, with a line of text in a layout, shown and left idle; with
// "--close", the floor for closing (CloseOnRequest.h).
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

#include "CloseOnRequest.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("KALDEN SEND VELUNORA"));
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("FF D0 02 00 32 00 FA FD")));
  window.show();
  if (bench::CloseRequested(argc, argv)) {
    bench::CloseWhenIdle(window);
    return QApplication::exec();
  }
  // Zero-time timers run once the event queue is empty: the window is idle.
  QTimer::singleShot(0, &app, [] {
    std::fputs("idle\n", stdout);
    std::fflush(stdout);
    QCoreApplication::quit();
  });
  return QApplication::exec();
}
