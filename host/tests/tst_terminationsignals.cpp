// Requests to end the program reach the event loop with their signal
// number, in order, and never block the program however many come.
#include <QSignalSpy>
#include <QTest>
#include <csignal>

#include "host/TerminationSignals.h"

using host::TerminationSignals;

namespace {

volatile std::sig_atomic_t g_previousHandlerRan = 0;
void previousHandler(int) { g_previousHandlerRan = 1; }

}  // namespace

class TestTerminationSignals : public QObject {
  Q_OBJECT
 private slots:
  void eachSignalArrivesInTheEventLoopWithItsNumber_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("name");
    QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT";
    QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
    QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP";
  }
  void eachSignalArrivesInTheEventLoopWithItsNumber() {
    QFETCH(int, signalNumber);
    QFETCH(QString, name);
    TerminationSignals bridge;
    QVERIFY(bridge.isListening());
    QSignalSpy spy(&bridge, &TerminationSignals::received);
    QCOMPARE(bridge.firstSignal(), 0);
    QCOMPARE(::raise(signalNumber), 0);
    // Not inside the handler: only once the loop runs.
    QCOMPARE(spy.count(), 0);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), signalNumber);
    QCOMPARE(bridge.firstSignal(), signalNumber);
    QCOMPARE(TerminationSignals::name(signalNumber), name);
  }

  void requestsComeInOrderAndTheFirstIsKept() {
    TerminationSignals bridge;
    QSignalSpy spy(&bridge, &TerminationSignals::received);
    ::raise(SIGTERM);
    ::raise(SIGINT);
    ::raise(SIGHUP);
    QTRY_COMPARE(spy.count(), 3);
    QCOMPARE(spy.at(0).at(0).toInt(), int(SIGTERM));
    QCOMPARE(spy.at(1).at(0).toInt(), int(SIGINT));
    QCOMPARE(spy.at(2).at(0).toInt(), int(SIGHUP));
    QCOMPARE(bridge.firstSignal(), int(SIGTERM));
  }

  void destroyingGivesBackThePreviousHandling() {
    struct sigaction mine {
    }, before{};
    mine.sa_handler = previousHandler;
    sigemptyset(&mine.sa_mask);
    QCOMPARE(::sigaction(SIGHUP, &mine, &before), 0);
    g_previousHandlerRan = 0;
    {
      TerminationSignals bridge;
      QSignalSpy spy(&bridge, &TerminationSignals::received);
      ::raise(SIGHUP);
      QTRY_COMPARE(spy.count(), 1);
      QCOMPARE(int(g_previousHandlerRan), 0);
    }
    ::raise(SIGHUP);
    QCOMPARE(int(g_previousHandlerRan), 1);
    ::sigaction(SIGHUP, &before, nullptr);
  }

  void oneListensAtATime() {
    auto first = std::make_unique<TerminationSignals>();
    QSignalSpy firstSpy(first.get(), &TerminationSignals::received);
    {
      TerminationSignals second;
      QVERIFY(!second.isListening());
      QSignalSpy secondSpy(&second, &TerminationSignals::received);
      ::raise(SIGTERM);
      QTRY_COMPARE(firstSpy.count(), 1);
      QCOMPARE(secondSpy.count(), 0);
    }
    // The one that did not listen took nothing away from the one that does.
    ::raise(SIGINT);
    QTRY_COMPARE(firstSpy.count(), 2);
    first.reset();
    TerminationSignals next;
    QVERIFY(next.isListening());
  }

  // A handler that waited for room in a full pair would hang the program
  // inside the signal: a burst must pass, and the bridge still work after.
  void aBurstOfSignalsNeverBlocks() {
    TerminationSignals bridge;
    QSignalSpy spy(&bridge, &TerminationSignals::received);
    for (int i = 0; i < 20000; ++i)
      ::raise(SIGTERM);
    QTRY_VERIFY(spy.count() > 0);
    QTest::qWait(50);
    spy.clear();
    ::raise(SIGHUP);
    QTRY_VERIFY(!spy.isEmpty());
    QCOMPARE(spy.last().at(0).toInt(), int(SIGHUP));
    QCOMPARE(bridge.firstSignal(), int(SIGTERM));
  }
};

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
