// The session ending (SIGTERM at log-out, SIGHUP, Ctrl+C) closes the window
// as its close box does: the position is saved and the program ends cleanly.
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

class TestSessionEnd : public QObject {
  Q_OBJECT
 private slots:
  void signalsCloseTheWindow_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
  }
  void signalsCloseTheWindow() {
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ini = dir.path() + "/Kalden_Dostrel.ini";
    {
      // No device for any name: nothing real is probed.
      QSettings store(ini, QSettings::IniFormat);
      for (int n = 1; n <= 20; ++n)
        store.setValue(QString("Ports/COM%1").arg(n), QString());
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KALDEN_SEND_PATH));
    QVERIFY(program.waitForStarted());
    // Start-up stores the restored choices; then the window is up.
    QTRY_VERIFY_WITH_TIMEOUT(QSettings(ini, QSettings::IniFormat).contains("FORM/InCombo3"), 20000);
    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QSettings store(ini, QSettings::IniFormat);
    QVERIFY(store.contains("FORM/Top"));
    QVERIFY(store.contains("FORM/Left"));
  }
};

QTEST_GUILESS_MAIN(TestSessionEnd)
#include "tst_sessionend.moc"
