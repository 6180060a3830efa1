// The floor for start-up: a bare Qt window built the same way as the
// program, shown and left idle.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QLabel window(QStringLiteral("KALDEN SEND VELUNORA"));
  window.resize(334, 132);
  window.show();
  // Zero-time timers run once the event queue is empty: the window is idle.
  QTimer::singleShot(0, &app, [] {
    std::fputs("idle\n", stdout);
    std::fflush(stdout);
    QCoreApplication::quit();
  });
  return QApplication::exec();
}
