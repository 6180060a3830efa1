// The port list follows WM_DEVICECHANGE: a burst of arrivals and removals
// is told once, after it settled; other messages are not.
#include <QAbstractEventDispatcher>
#include <QSignalSpy>
#include <QTest>
#include <windows.h>
#include <dbt.h>

#include "serial/PortWatcher.h"

namespace {

// As the windows platform hands a window's message to the filters, with
// the record of a port (Qt's own listeners read it too).
void deliver(UINT message, WPARAM wParam) {
  DEV_BROADCAST_PORT_W port{};
  port.dbcp_size = sizeof port;
  port.dbcp_devicetype = DBT_DEVTYP_PORT;
  MSG msg{};
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = reinterpret_cast<LPARAM>(&port);
  qintptr result = 0;
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  QVERIFY(dispatcher);
  dispatcher->filterNativeEvent("windows_generic_MSG", &msg, &result);
}

}  // namespace

class TestPortWatcherWin32 : public QObject {
  Q_OBJECT
 private slots:
  void deviceChangesAreToldOnceSettled_data() {
    QTest::addColumn<QString>("changes");
    QTest::addColumn<int>("told");
    QTest::newRow("arrival") << "arrival" << 1;
    QTest::newRow("removal") << "removal" << 1;
    QTest::newRow("burst") << "nodes arrival nodes" << 1;
    QTest::newRow("query only") << "query" << 0;
  }
  void deviceChangesAreToldOnceSettled() {
    QFETCH(QString, changes);
    QFETCH(int, told);
    const QHash<QString, WPARAM> codes{{"arrival", DBT_DEVICEARRIVAL},
                                       {"removal", DBT_DEVICEREMOVECOMPLETE},
                                       {"nodes", DBT_DEVNODES_CHANGED},
                                       {"query", DBT_DEVICEQUERYREMOVE}};
    serial::PortWatcher watcher(QString(), 30);
    QSignalSpy spy(&watcher, &serial::PortWatcher::portsChanged);
    for (const QString& change : changes.split(' '))
      deliver(WM_DEVICECHANGE, codes.value(change));
    QCOMPARE(spy.count(), 0);  // not before it settled
    QTest::qWait(200);
    QCOMPARE(spy.count(), told);
  }

  void otherMessagesAndEndedWatchersTellNothing() {
    auto watcher = std::make_unique<serial::PortWatcher>(QString(), 30);
    QSignalSpy spy(watcher.get(), &serial::PortWatcher::portsChanged);
    deliver(WM_PAINT, 0);
    QTest::qWait(100);
    QCOMPARE(spy.count(), 0);
    watcher.reset();
    deliver(WM_DEVICECHANGE, DBT_DEVICEARRIVAL);  // no filter left behind
  }
};

QTEST_GUILESS_MAIN(TestPortWatcherWin32)
#include "tst_portwatcher_win32.moc"
