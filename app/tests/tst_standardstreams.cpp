// kalden-send started with standard streams closed (from a launcher or a
// script that closed them): each is the null device before the window opens
// a port, so the port a send opens can never be standard error, where Qt's
// warnings go.
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

#include "tests/support/WindowStore.h"

namespace {

// Where the process's descriptor fd leads, or empty while it is closed.
QString descriptorTarget(qint64 pid, int fd) {
  return QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd));
}

}  // namespace

class TestStandardStreams : public QObject {
  Q_OBJECT
 private slots:
  void closedStandardStreamsBecomeTheNullDevice_data() {
    QTest::addColumn<QList<int>>("closed");
    QTest::newRow("output and error") << QList<int>{1, 2};
    QTest::newRow("all three") << QList<int>{0, 1, 2};
  }
  void closedStandardStreamsBecomeTheNullDevice() {
    QFETCH(QList<int>, closed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ini = testing::WriteStoreWithoutPorts(dir.path());
    QProcess program;
    QProcessEnvironment env = testing::WindowEnvironment(dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setChildProcessModifier([closed] {
      for (int fd : closed)
        ::close(fd);
    });
    program.start(QStringLiteral(KALDEN_SEND_PATH));
    QVERIFY(program.waitForStarted());
    // Start-up stores the restored choices; by then Qt has opened what it
    // needs, and a descriptor left free would have been taken.
    QTRY_VERIFY_WITH_TIMEOUT(QSettings(ini, QSettings::IniFormat).contains("FORM/InCombo3"), 20000);
    for (int fd : closed)
      QCOMPARE(descriptorTarget(program.processId(), fd), QString("/dev/null"));
    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);
  }
};

QTEST_GUILESS_MAIN(TestStandardStreams)
#include "tst_standardstreams.moc"
