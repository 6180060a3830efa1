// Timers: ticks only while enabled, and enabling starts a fresh interval.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "host/Timer.h"

using namespace host;

class TestTimer : public QObject {
  Q_OBJECT
 private slots:
  void disabledTimerNeverTicks() {
    Timer t;
    t.setInterval(5);
    QSignalSpy spy(&t, &Timer::Tick);
    QTest::qWait(50);
    QCOMPARE(spy.count(), 0);
    QVERIFY(!t.Enabled());
  }

  void enabledTimerTicksUntilDisabled() {
    Timer t;
    t.setInterval(5);
    QSignalSpy spy(&t, &Timer::Tick);
    t.setEnabled(true);
    QVERIFY(spy.wait(2000));
    t.setEnabled(false);
    const int n = spy.count();
    QTest::qWait(50);
    QCOMPARE(spy.count(), n);
  }

  void reEnablingRestartsTheInterval() {
    // Re-enabled every 100 ms, a 1000 ms timer must never fire.
    Timer t;
    t.setInterval(1000);
    QSignalSpy spy(&t, &Timer::Tick);
    t.setEnabled(true);
    for (int i = 0; i < 6; ++i) {
      QTest::qWait(100);
      t.setEnabled(true);
    }
    QCOMPARE(spy.count(), 0);
    QCOMPARE(t.Interval(), 1000);
  }
};

QTEST_GUILESS_MAIN(TestTimer)
#include "tst_timer.moc"
