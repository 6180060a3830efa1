// The port watcher reports device changes once per burst, also in the
// by-id folder that appears only with the first adapter.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "serial/PortWatcher.h"

using serial::PortWatcher;

namespace {

void touch(const QString& path) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
}

}  // namespace

class TestPortWatcher : public QObject {
  Q_OBJECT
 private slots:
  void aBurstOfChangesIsReportedOnce() {
    QTemporaryDir dev;
    PortWatcher watcher(dev.path(), 100);
    QSignalSpy changed(&watcher, &PortWatcher::portsChanged);
    touch(dev.filePath("kalden-line-a"));
    touch(dev.filePath("kalden-line-b"));
    QVERIFY(QFile::remove(dev.filePath("kalden-line-a")));
    QVERIFY(changed.wait(3000));
    QTest::qWait(300);
    QCOMPARE(changed.count(), 1);
  }

  void removalIsReportedToo() {
    QTemporaryDir dev;
    touch(dev.filePath("kalden-line-c"));
    PortWatcher watcher(dev.path(), 50);
    QSignalSpy changed(&watcher, &PortWatcher::portsChanged);
    QVERIFY(QFile::remove(dev.filePath("kalden-line-c")));
    QVERIFY(changed.wait(3000));
  }

  void byIdFolderIsWatchedOnceItAppears() {
    QTemporaryDir dev;
    PortWatcher watcher(dev.path(), 50);
    QSignalSpy changed(&watcher, &PortWatcher::portsChanged);
    QVERIFY(QDir(dev.path()).mkpath("serial/by-id"));
    QVERIFY(changed.wait(3000));
    QTRY_VERIFY(watcher.watchedFolders().contains(dev.filePath("serial/by-id")));
    changed.clear();
    touch(dev.filePath("serial/by-id/usb-Kalden_adapter-if00-port0"));
    QVERIFY(changed.wait(3000));
  }

  void nothingHappensWithoutChanges() {
    QTemporaryDir dev;
    PortWatcher watcher(dev.path(), 20);
    QSignalSpy changed(&watcher, &PortWatcher::portsChanged);
    QTest::qWait(200);
    QCOMPARE(changed.count(), 0);
  }
};

QTEST_GUILESS_MAIN(TestPortWatcher)
#include "tst_portwatcher.moc"
