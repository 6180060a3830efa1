// Both programs with no display to open: one line on standard error and
// status 2, never Qt's abort; --help and --version answer without a window.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A display number with no server behind it: no lock file and no socket.
QString freeDisplay() {
  // Takes the first number with neither file, so :5000 unless that one is in use.
  for (int n = 5000; n < 6000; ++n)
    if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) &&
        !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
      return QStringLiteral(":%1").arg(n);
  return QStringLiteral(":5999");
}

// The defaults stand for a run that did not start or did not end in time, so such a run fails the
// callers' crash check.
struct Run {
  int status = -1;
  bool crashed = true;
  QString out, err;
};

// Runs the program to its end, with its display settings taken from the given NAME=value entries,
// and returns its status and both outputs.
Run run(const QString& program, const QStringList& arguments, const QStringList& environment) {
  QTemporaryDir config;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Inherited values are removed before the entries go in, since a row may set the same names and
  // what it leaves out must stay unset.
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
    env.remove(QString::fromLatin1(name));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
  // Splits at the first equals sign: DISPLAY=:5000 gives DISPLAY and :5000, and later equals signs
  // stay in the value.
  for (const QString& assignment : environment)
    env.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, arguments);
  Run r;
  // A program that opens its window instead of giving up would run on, so the wait ends after 30
  // seconds.
  if (!p.waitForStarted() || !p.waitForFinished(30000)) {
    p.kill();
    // Waits for the killed process to be gone before p and the config folder are destroyed.
    p.waitForFinished();
    return r;
  }
  // The exit code means something only after a normal exit, so callers look at crashed before
  // status.
  r.crashed = p.exitStatus() != QProcess::NormalExit;
  r.status = p.exitCode();
  r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
  r.err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

}  // namespace

class TestNoDisplay : public QObject {
  Q_OBJECT
 private slots:
  void oneLineAndStatus2_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("line");  // how the one line begins
    const QString display = freeDisplay();
    const struct {
      const char* program;
      QString path;
      QStringList arguments;
    } programs[] = {
        {"kalden-send", QStringLiteral(KALDEN_SEND_PATH), {}},
        {"kalden board", QStringLiteral(KALDEN_PATH), {"board", "--pty", "--window"}},
    };
    for (const auto& p : programs) {
      const QString name = QString::fromLatin1(p.program);
      const QString missing = name + QStringLiteral(": cannot open the display: there is no window system called");
      QTest::addRow("%s, DISPLAY with no server", p.program)
          << p.path << p.arguments << QStringList{"DISPLAY=" + display}
          << name + ": cannot open the display " + display;
      // The environment names a different display, so the expected line shows that the -display
      // argument wins.
      QTest::addRow("%s, -display with no server", p.program)
          << p.path << (p.arguments + QStringList{"-display", display}) << QStringList{"DISPLAY=:0.bogus"}
          << name + ": cannot open the display " + display;
      QTest::addRow("%s, QT_QPA_PLATFORM names no plugin", p.program)
          << p.path << p.arguments << QStringList{"QT_QPA_PLATFORM=bogus"} << missing;
      // The missing plugin must be reported, not the dead display that is set as well.
      QTest::addRow("%s, -platform names no plugin", p.program)
          << p.path << (p.arguments + QStringList{"-platform", "bogus"}) << QStringList{"DISPLAY=" + display}
          << missing;
      QTest::addRow("%s, WAYLAND_DISPLAY with no server", p.program)
          << p.path << p.arguments << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=kalden-none"}
          << name + ": cannot open the display";
    }
  }
  void oneLineAndStatus2() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QString, line);
    const Run r = run(program, arguments, environment);
    QVERIFY2(!r.crashed, qPrintable(r.err));
    QCOMPARE(r.status, 2);
    // Without trimming, the final newline would add an empty second entry and break the count.
    const QStringList lines = r.err.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(line), qPrintable(lines.first()));
    QCOMPARE(r.out, QString());
  }

  void helpAndVersionNeedNoDisplay_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("begins");
    QTest::newRow("--help") << "--help"
                            << "Usage: kalden-send";
    QTest::newRow("--version") << "--version"
                               << "kalden-send 1.0.0";
  }
  void helpAndVersionNeedNoDisplay() {
    QFETCH(QString, argument);
    QFETCH(QString, begins);
    // The display set here has no server, so status 0 and an empty standard error show that it was
    // not needed.
    const Run r = run(QStringLiteral(KALDEN_SEND_PATH), {argument}, {"DISPLAY=" + freeDisplay()});
    QVERIFY(!r.crashed);
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.startsWith(begins), qPrintable(r.out));
    QCOMPARE(r.err, QString());
  }
};

// The test itself runs on a QCoreApplication, so it too works without a display.
QTEST_GUILESS_MAIN(TestNoDisplay)
#include "tst_nodisplay.moc"
