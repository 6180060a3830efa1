// One listener takes the console control events at a time, and the next
// one can take them once it is gone. That the events arrive (Wine turns a
// Ctrl+C in the terminal into CTRL_C_EVENT) is checked end to end with
// kalden.exe: GenerateConsoleCtrlEvent needs a real console.
#include <QTest>

#include "host/TerminationSignals.h"

using host::TerminationSignals;

class TestTerminationSignalsWin32 : public QObject {
  Q_OBJECT
 private slots:
  void oneListensAtATimeAndTheNextAfterIt() {
    {
      TerminationSignals first;
      QVERIFY(first.isListening());
      TerminationSignals second;
      QVERIFY(!second.isListening());
      QCOMPARE(first.firstSignal(), 0);
    }
    TerminationSignals again;
    QVERIFY(again.isListening());
  }
};

QTEST_GUILESS_MAIN(TestTerminationSignalsWin32)
#include "tst_terminationsignals_win32.moc"
