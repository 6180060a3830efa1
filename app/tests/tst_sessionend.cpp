// The session ending (SIGTERM at log-out, SIGHUP, Ctrl+C) closes the window
// as its close box does: the position is saved and the program ends cleanly.
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <optional>

#include "host/IniText.h"
#include "tests/support/WindowStore.h"

namespace {

// The value as the file holds it now, read whole at every call. QSettings
// cannot watch a file that another program replaces: it keeps what it
// parsed together with the size and time it looks up after reading, so a
// replacement that lands between its read and its look leaves it sure of
// the old text for as long as the file does not change again.
std::optional<QString> stored(const QString& ini, const QString& section, const QString& key) {
  QFile file(ini);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  return host::IniText(file.readAll()).value(section, key);
}

}  // namespace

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
    const QString ini = testing::WriteStoreWithoutPorts(dir.path());
    QProcess program;
    QProcessEnvironment env = testing::WindowEnvironment(dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KALDEN_SEND_PATH));
    QVERIFY(program.waitForStarted());
    // A failed check ends the program here and shows what it said.
    const auto reap = qScopeGuard([&] {
      if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(5000);
      }
      const QByteArray said = program.readAllStandardError();
      if (QTest::currentTestFailed() && !said.isEmpty())
        qWarning("kalden-send said:\n%s", said.constData());
    });
    // Start-up stores the restored choices; then the window is up.
    QTRY_VERIFY_WITH_TIMEOUT(stored(ini, "FORM", "InCombo3").has_value(), 20000);
    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(stored(ini, "FORM", "Top").has_value());
    QVERIFY(stored(ini, "FORM", "Left").has_value());
  }
};

QTEST_GUILESS_MAIN(TestSessionEnd)
#include "tst_sessionend.moc"
