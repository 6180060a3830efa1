// The try-out script: ending it (Ctrl+C, SIGTERM, SIGHUP) ends its window and
// its board as well, and leaves nothing behind in the temporary folder.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

// Processes whose environment names the folder: the script's window, board
// and reader all run with their settings under it.
QList<int> processesUsing(const QString& folder) {
  QList<int> pids;
  const QByteArray needle = "TMPDIR=" + folder.toLocal8Bit();
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool isPid = false;
    const int pid = entry.toInt(&isPid);
    if (!isPid)
      continue;
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environ.open(QIODevice::ReadOnly))
      continue;
    if (environ.readAll().split('\0').contains(needle))
      pids << pid;
  }
  return pids;
}

// Whether one of those processes runs the program of that name.
bool runs(const QString& folder, const QString& program) {
  for (const int pid : processesUsing(folder)) {
    if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith(u'/' + program))
      return true;
  }
  return false;
}

}  // namespace

class TestTryout : public QObject {
  Q_OBJECT
 private slots:
  void endingTheScriptEndsEverything_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
  }
  void endingTheScriptEndsEverything() {
    QFETCH(int, signal);
    QTemporaryDir tmp, runtime;
    QVERIFY(tmp.isValid() && runtime.isValid());
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());  // Qt's own folder elsewhere
    env.insert(QStringLiteral("KALDEN_TRY_BUILD"), QStringLiteral(KALDEN_BUILD_DIR));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    script.setProcessEnvironment(env);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"), {QStringLiteral(KALDEN_TRY_SCRIPT)});
    QVERIFY(script.waitForStarted());
    // A failed check must not leave the script's programs running: the
    // script itself would only be killed, without its clean-up.
    const auto reap = qScopeGuard([&] {
      for (const int pid : processesUsing(tmp.path()))
        ::kill(pid_t(pid), SIGKILL);
    });
    // Up when the script, the board, its reader and the window all run. A
    // count alone does not tell: the script runs three or four processes
    // for a moment on its way (a $(dirname) inside a $(cd), a $(seq)), and
    // QTRY asks once more after a true answer. The output gathers across
    // tries for the same reason.
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += script.readAll()).contains("press the send button"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(runs(tmp.path(), "kalden-send"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(processesUsing(tmp.path()).size() >= 4, 20000);
    QVERIFY(!QDir(tmp.path()).isEmpty());  // the script's own folder is there

    ::kill(pid_t(script.processId()), signal);
    QVERIFY(script.waitForFinished(20000));
    QTRY_VERIFY_WITH_TIMEOUT(processesUsing(tmp.path()).isEmpty(), 10000);
    QTRY_COMPARE(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList());
  }
};

QTEST_GUILESS_MAIN(TestTryout)
#include "tst_tryout.moc"
