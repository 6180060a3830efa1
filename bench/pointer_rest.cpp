// Processor time while the pointer rests on the send button, beside the
// same window with the pointer outside it. Prints two percentages of one
// core: "<resting on the button> <outside>".
// Usage: pointer_rest [SECONDS]
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

#include "app/frmSerial.h"
#include "controls/ButSam/ButSam.h"
#include "controls/ButSam/ButSamInside.h"
#include "host/MsgBox.h"
#include "tests/support/RecordingSink.h"
#include "host/gui/Font.h"

using butsam::Inside;

namespace {

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for the given time; returns the share of one core used.
double idleShare(int seconds) {
  const double cpu0 = cpuSeconds();
  QElapsedTimer wall;
  wall.start();
  QEventLoop loop;
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  loop.exec();
  return 100.0 * (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  QTemporaryDir settings;
  qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
  host::RecordingSink sink;
  host::RegisterBundledFonts();
  frmSerial window;
  window.show();
  auto* button = window.findChild<ButSam*>(QStringLiteral("BTNSend_Click"));

  // The pointer comes to rest over the middle of the button.
  const QPoint inside = button->rect().center();
  QCursor::setPos(button->mapToGlobal(inside));
  QMouseEvent move(QEvent::MouseMove, QPointF(inside), QPointF(button->mapToGlobal(inside)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(button, &move);
  QCoreApplication::processEvents();
  const double resting = idleShare(seconds);
  const bool tracking = Inside::Timer1(*button)->Enabled();

  // And away from the window.
  QCursor::setPos(window.mapToGlobal(QPoint(-200, -200)));
  idleShare(1);  // the button notices the pointer has left
  const double outside = idleShare(seconds);
  std::printf("%.3f %.3f%s\n", resting, outside, tracking ? "" : " (tracking never started)");
  return 0;
}
