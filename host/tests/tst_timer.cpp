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

  // Enabling an enabled timer starts a fresh interval: re-enabled halfway
  // through, it ticks a whole interval after the re-enabling.
  void reEnablingRestartsTheInterval() {
    constexpr int kInterval = 400;
    // A round in which the machine stalled past the first interval before
    // the re-enabling shows nothing, and is tried again.
    for (int round = 0; round < 5; ++round) {
      Timer t;
      t.setInterval(kInterval);
      QElapsedTimer clock;
      qint64 tickAt = -1;
      connect(&t, &Timer::Tick, &t, [&] {
        if (tickAt < 0)
          tickAt = clock.elapsed();
      });
      t.setEnabled(true);
      clock.start();
      QTRY_VERIFY_WITH_TIMEOUT(clock.elapsed() >= kInterval / 2, 10000);
      if (tickAt >= 0)
        continue;
      t.setEnabled(true);
      const qint64 reEnabledAt = clock.elapsed();
      QTRY_VERIFY_WITH_TIMEOUT(tickAt >= 0, 10000);
      // Slack of one system timer tick: Windows (and Wine) may fire a timer
      // up to 15.6 ms early (seen: 392 ms for 400). A timer that was not
      // restarted ticks about half an interval after the re-enabling.
      QVERIFY2(tickAt - reEnabledAt >= kInterval - 20,
               qPrintable(QStringLiteral("re-enabled at %1 ms, ticked at %2 ms").arg(reEnabledAt).arg(tickAt)));
      QCOMPARE(t.Interval(), kInterval);
      return;
    }
    QSKIP("the machine stalled past the interval in every round");
  }
};

QTEST_GUILESS_MAIN(TestTimer)
#include "tst_timer.moc"
