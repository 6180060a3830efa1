// The port watcher reports device changes once per burst, also in the
// by-id folder that appears only with the first adapter; it follows the
// port map files and the devices they name.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "host/Settings.h"
#include "serial/Backend.h"
#include "serial/PortDiscovery.h"
#include "serial/PortMap.h"
#include "serial/PortWatcher.h"
#include "tests/support/PtyPair.h"

using serial::PortWatcher;

namespace {

void touch(const QString& path) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
}

}  // namespace

class TestPortWatcher : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> m_config;

 private slots:
  // Each test's map files are its own: none of the machine's user's, and
  // none that an earlier test left (a map naming a device in /dev/pts
  // makes the watcher see every pseudo-terminal of the machine).
  void init() {
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
  }

  // "kalden ports map COM6 /dev/pts/N" while the list is shown: COM6 comes
  // in, and goes again when its pseudo-terminal does.
  void aMappedPseudoTerminalComesAndGoes() {
    QTemporaryDir dev;
    PortWatcher watcher(dev.path(), 300);
    QStringList listed;
    const std::unique_ptr<serial::Backend> backend = serial::CreateBackend();
    auto refill = [&] {
      listed.clear();
      for (qint16 n = 1; n <= 20; ++n)
        if (serial::PortExists(n, *backend) == 1)
          listed << QStringLiteral("COM%1").arg(n);
    };
    connect(&watcher, &PortWatcher::portsChanged, this, refill);
    refill();
    QVERIFY(!listed.contains("COM6"));

    auto pty = std::make_unique<testing::PtyPair>();
    QVERIFY(pty->ok());
    QVERIFY(serial::EditUserPortMap("COM6", pty->slavePath()));
    QTRY_VERIFY_WITH_TIMEOUT(listed.contains("COM6"), 20000);
    const QString path = pty->slavePath();
    pty.reset();  // the pseudo-terminal goes
    // Another program may take the freed number at once: then COM6 rightly
    // stays. The list must say what is there.
    QTRY_VERIFY_WITH_TIMEOUT(listed.contains("COM6") == QFileInfo::exists(path), 20000);
    QVERIFY(serial::EditUserPortMap("COM6", std::nullopt));
  }

  // Beside a mapped device, other programs' files come and go (in /dev/pts
  // every terminal of the machine does): they are no change of ports, and
  // must not keep the mapped device's coming from being reported.
  void othersBesideAMappedDeviceDoNotHoldItBack() {
    QTemporaryDir dev, beside;
    QVERIFY(serial::EditUserPortMap("COM6", beside.filePath("board")));
    PortWatcher watcher(dev.path(), 300);
    QSignalSpy changed(&watcher, &PortWatcher::portsChanged);
    QTRY_VERIFY(watcher.watchedFolders().contains(beside.path()));
    // Another file every 50 ms, each removed at the next: a settling that
    // they restarted would never end.
    int n = 0;
    QTimer churn;
    connect(&churn, &QTimer::timeout, &churn, [&] {
      QFile::remove(beside.filePath(QStringLiteral("other%1").arg(n)));
      touch(beside.filePath(QStringLiteral("other%1").arg(++n)));
    });
    churn.start(50);
    QTRY_VERIFY(n >= 10);
    touch(beside.filePath("board"));
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, 10000);
    QCOMPARE(changed.count(), 1);
  }

  // A pick saves the settings store, beside which the old map lives: a
  // save that leaves the map as it was is no change of ports.
  void aSaveThatKeepsTheMapIsNoChange() {
    QTemporaryDir dev;
    QVERIFY(host::SaveSetting(QString::fromLatin1(host::AppName), "Ports", "COM9", ""));
    PortWatcher watcher(dev.path(), 20);
    QSignalSpy changed(&watcher, &PortWatcher::portsChanged);
    QVERIFY(host::SaveSetting(QString::fromLatin1(host::AppName), "FORM", "InCombo1", "3"));
    QVERIFY(host::SaveSetting(QString::fromLatin1(host::AppName), "FORM", "InCombo1", "4"));
    QVERIFY(!changed.wait(500));
    QVERIFY(host::SaveSetting(QString::fromLatin1(host::AppName), "Ports", "COM9", "boardU3"));
    QVERIFY(changed.wait(5000));
  }

  void aBurstOfChangesIsReportedOnce() {
    QTemporaryDir dev;
    // Long enough to hold the whole burst on a loaded machine too.
    PortWatcher watcher(dev.path(), 1000);
    QSignalSpy changed(&watcher, &PortWatcher::portsChanged);
    // A watcher of the test's own sees each change as the port watcher
    // does; making the next change only then brings the burst to the port
    // watcher as three changes rather than one.
    QFileSystemWatcher seen({dev.path()});
    QSignalSpy seenChanges(&seen, &QFileSystemWatcher::directoryChanged);
    touch(dev.filePath("kalden-line-a"));
    QVERIFY(seenChanges.wait(3000));
    touch(dev.filePath("kalden-line-b"));
    QVERIFY(seenChanges.wait(3000));
    QVERIFY(QFile::remove(dev.filePath("kalden-line-a")));
    QVERIFY(seenChanges.wait(3000));
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, 5000);
    // A report the burst still owed would come before the next change's.
    touch(dev.filePath("kalden-line-c"));
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 2, 5000);
    QCOMPARE(changed.count(), 2);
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
