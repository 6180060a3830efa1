// What a pointer resting on the button costs: puts the pointer over a send
// button, lets the hover polling run for a number of seconds (10 unless
// given) and prints the processor time the process used, from getrusage.
// Also times the redraw of the send button's face.
#include <sys/resource.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <cstdio>

#include "controls/ButSam/ButSam.h"
#include "host/Timer.h"
#include "host/widgets/PropertyBag.h"

namespace {

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
  // "idle" as the second argument leaves the pointer away: the baseline.
  const bool idle = argc > 2 && QByteArray(argv[2]) == "idle";
  host::RegisterBundledFonts();
  host::AmbientProperties ambient;

  QWidget window;
  auto* b = new ButSam(&window);
  b->setAmbient(&ambient);
  b->setGeometry(10, 10, 113, 21);
  host::PropertyBag bag;
  bag.WriteProperty(QStringLiteral("BackColor"), 0x00E0E0E0);
  bag.WriteProperty(QStringLiteral("Caption"), QStringLiteral("Отправить Данные"));
  bag.WriteProperty(QStringLiteral("Font"),
                    host::FontValue(host::NewFont(QStringLiteral("Tahoma"), 8.25, false, false, 204)));
  b->ReadProperties(bag);
  window.resize(200, 60);
  window.move(100, 100);
  window.show();

  // Redraw time, through the public method that redraws the current state.
  {
    constexpr int rounds = 2000;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i)
      b->ClearHighlight();
    std::printf("redraw of the send button: %.1f us per call\n", t.nsecsElapsed() / 1e3 / rounds);
  }

  int ticks = 0;
  QObject::connect(b->Timer1(), &host::Timer::Tick, [&] { ++ticks; });
  double start = 0;
  QTimer::singleShot(500, [&] {
    const QPoint centre = b->mapToGlobal(b->rect().center());
    if (!idle)
      QCursor::setPos(centre);
    // The move the host reports when the pointer arrives switches tracking on.
    const QPointF local = b->rect().center();
    QMouseEvent move(QEvent::MouseMove, local, b->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    if (!idle) {
      QApplication::sendEvent(b, &move);
      QApplication::sendEvent(b, &move);
    }
    ticks = 0;
    start = cpuSeconds();
    QTimer::singleShot(seconds * 1000, [&] {
      const double used = cpuSeconds() - start;
      std::printf("pointer resting on the button for %d s: %d polls, tracking %s, look %d\n",
                  seconds, ticks, b->Timer1()->Enabled() ? "on" : "off", b->ButtonState());
      std::printf("processor time %.3f s = %.2f %% of one core\n", used, 100.0 * used / seconds);
      QCoreApplication::quit();
    });
  });
  return QApplication::exec();
}
