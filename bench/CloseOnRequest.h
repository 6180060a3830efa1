// The child side of the close benchmark (bench/close_window.cpp): with
// "--close" among the arguments, a window that is shown and idle is moved,
// left alone for a second (as a user's window is before it is closed), and
// then closed the way a window manager's close box closes it. It prints
// "hidden NS" when the window goes (steady-clock nanoseconds), so that the
// parent can measure from there to the end of the process.
#pragma once

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace bench {

inline bool CloseRequested(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--close") == 0)
      return true;
  return false;
}

class HiddenReporter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
      const auto now = std::chrono::steady_clock::now().time_since_epoch();
      std::printf("hidden %lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
      std::fflush(stdout);
    }
    return false;
  }
};

// Call once the window is shown.
inline void CloseWhenIdle(QWidget& window) {
  window.installEventFilter(new HiddenReporter(&window));
  QTimer::singleShot(0, &window, [&window] {
    window.move(window.pos() + QPoint(40, 30));
    QTimer::singleShot(1000, &window, [&window] {
      // What a window manager's WM_DELETE_WINDOW becomes inside Qt.
      QCoreApplication::postEvent(window.windowHandle(), new QCloseEvent);
    });
  });
}

}  // namespace bench
