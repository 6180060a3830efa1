// The window under a real window manager, on an X display of its own. The
// manager's placement at the first show moves the window's inside under a
// frame: that is no move of the user's, and the position waits for the
// close. A move the user makes is saved soon after it, and the close then
// has nothing left to write, so it does not wait for the disk.
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>

#include "tests/support/WindowStore.h"

namespace {

// What a tool said: whether it ran and ended with status 0, and its first line.
struct Answer {
  bool ok = false;
  QString line;
};

Answer ask(const QString& display, const QString& program, const QStringList& arguments) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display);
  p.setProcessEnvironment(env);
  p.start(program, arguments);
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished(1000);
    return {};
  }
  const bool ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  return {ok, QString::fromLocal8Bit(p.readAllStandardOutput()).section(u'\n', 0, 0).trimmed()};
}

// A process of the test's own, ended with it.
struct Child {
  QProcess process;
  ~Child() {
    if (process.state() == QProcess::NotRunning)
      return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
};

// Xvfb on a display number nobody uses: the server itself takes the first
// free one and says which (-displayfd), so two runs that start at once can
// never meet on one number, as a number picked here and tried could.
std::unique_ptr<Child> startDisplay(const QString& xvfb, const QString& xdotool, QString& display) {
  auto server = std::make_unique<Child>();
  server->process.setStandardErrorFile(QProcess::nullDevice());
  server->process.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
  if (!server->process.waitForStarted(10000))
    return nullptr;
  const QDeadlineTimer deadline(20000);
  QByteArray said;
  while (!said.contains('\n') && !deadline.hasExpired() && server->process.state() == QProcess::Running) {
    server->process.waitForReadyRead(100);
    said += server->process.readAllStandardOutput();
  }
  bool ok = false;
  const int n = said.trimmed().toInt(&ok);
  if (!said.contains('\n') || !ok)
    return nullptr;
  display = QStringLiteral(":%1").arg(n);
  while (!deadline.hasExpired() && server->process.state() == QProcess::Running) {
    if (ask(display, xdotool, {QStringLiteral("getdisplaygeometry")}).ok)
      return server;
    server->process.waitForFinished(100);
  }
  return nullptr;
}

QStringList storedPosition(const QString& ini) {
  const QSettings store(ini, QSettings::IniFormat);
  return {store.value(QStringLiteral("FORM/Left"), QStringLiteral("<absent>")).toString(),
          store.value(QStringLiteral("FORM/Top"), QStringLiteral("<absent>")).toString()};
}

const QStringList Absent{QStringLiteral("<absent>"), QStringLiteral("<absent>")};

}  // namespace

class TestWindowManager : public QObject {
  Q_OBJECT
  QString m_xdotool;
  std::unique_ptr<Child> m_server, m_manager;
  QTemporaryDir m_managerHome;
  QString m_display;
  std::unique_ptr<QTemporaryDir> m_dir;  // the window's settings
  std::unique_ptr<Child> m_program;
  QString m_window;  // its X window id

  Answer xdotool(const QStringList& arguments) const { return ask(m_display, m_xdotool, arguments); }
  QString ini() const { return m_dir->filePath(QStringLiteral("Kalden_Dostrel.ini")); }

  // Starts the window with a store of its own and waits until the manager
  // has mapped it.
  void startWindow() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QCOMPARE(testing::WriteStoreWithoutPorts(m_dir->path()), ini());
    m_program = std::make_unique<Child>();
    QProcessEnvironment env = testing::WindowEnvironment(m_dir->path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));  // not the tests' offscreen
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_dir->filePath(QStringLiteral("state")));
    m_program->process.setProcessEnvironment(env);
    m_program->process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_program->process.start(QStringLiteral(KALDEN_SEND_PATH), {});
    QVERIFY(m_program->process.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(
        !(m_window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QStringLiteral("^KALDEN SEND VELUNORA$")})
                         .line)
             .isEmpty(),
        30000);
  }

  // Closes the window as Alt+F4 does, through the manager's close request,
  // and waits for the program to end.
  void closeWindow() {
    // A key pressed while a manager just started has not yet read its key
    // bindings is lost: pressed again, until the deadline.
    const QDeadlineTimer deadline(30000);
    do {
      QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window}).ok);
      QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")}).ok);
    } while (!m_program->process.waitForFinished(3000) && !deadline.hasExpired());
    QVERIFY(m_program->process.state() == QProcess::NotRunning);
    QCOMPARE(m_program->process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->process.exitCode(), 0);
  }

 private slots:
  void initTestCase() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfb.isEmpty() || openbox.isEmpty() || m_xdotool.isEmpty() || xprop.isEmpty())
      QSKIP("needs Xvfb, openbox, xdotool and xprop (scripts/test.sh installs xvfb openbox xdotool x11-utils)");
    m_server = startDisplay(xvfb, m_xdotool, m_display);
    QVERIFY2(m_server, "no X display could be started");
    // The system's configuration, where Alt+F4 closes; not the user's own.
    QVERIFY(m_managerHome.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
      env.insert(QString::fromLatin1(name), m_managerHome.path());
    const QString managerLog = m_managerHome.filePath(QStringLiteral("openbox.log"));
    // On a loaded machine openbox now and then ends at once, saying
    // nothing; another start then takes the display.
    QString why;
    for (int attempt = 0; attempt < 3; ++attempt) {
      m_manager = std::make_unique<Child>();
      m_manager->process.setProcessEnvironment(env);
      m_manager->process.setStandardOutputFile(QProcess::nullDevice());
      m_manager->process.setStandardErrorFile(managerLog);
      m_manager->process.start(openbox, {});
      QVERIFY(m_manager->process.waitForStarted(10000));
      // The manager is there once the root names its check window.
      const QDeadlineTimer deadline(30000);
      Answer check;
      while (
          !(check = ask(m_display, xprop, {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}))
               .line.contains(u'#') &&
          !deadline.hasExpired() && m_manager->process.state() == QProcess::Running)
        QTest::qWait(100);
      if (check.line.contains(u'#'))
        return;
      QFile log(managerLog);
      const QByteArray said = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
      why += QStringLiteral("; openbox %1, xprop said \"%2\", openbox said \"%3\"")
                 .arg(m_manager->process.state() == QProcess::Running
                          ? QStringLiteral("running")
                          : QStringLiteral("ended with status %1").arg(m_manager->process.exitCode()),
                      check.line, QString::fromLocal8Bit(said).trimmed());
    }
    QFAIL(qPrintable(QStringLiteral("no window manager on %1%2").arg(m_display, why)));
  }

  void cleanup() {
    m_program.reset();
    m_dir.reset();
  }

  void cleanupTestCase() {
    m_manager.reset();
    m_server.reset();
  }

  void placementIsNoMoveAndAUsersMoveIsSaved() {
    startWindow();
    // Nothing moved: well past the time a move's save waits, the store
    // still holds no position.
    QTest::qWait(1500);
    QCOMPARE(storedPosition(ini()), Absent);

    // The user drags the window: its new place is stored without a close.
    QVERIFY(xdotool({QStringLiteral("windowmove"), m_window, QStringLiteral("300"), QStringLiteral("200")}).ok);
    const QStringList moved{QStringLiteral("4500"), QStringLiteral("3000")};  // the frame's corner, in twips
    QTRY_COMPARE_WITH_TIMEOUT(storedPosition(ini()), moved, 20000);

    // The close finds the position saved and does not write the store again.
    struct stat before {
    }, after{};
    QCOMPARE(::stat(QFile::encodeName(ini()).constData(), &before), 0);
    closeWindow();
    QCOMPARE(::stat(QFile::encodeName(ini()).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(storedPosition(ini()), moved);
  }

  // Left where the manager placed it, the window saves that place at the close.
  void theCloseSavesAnUnmovedWindow() {
    startWindow();
    QTest::qWait(1500);
    QCOMPARE(storedPosition(ini()), Absent);
    closeWindow();
    // 1000 twips, at the nearest pixel.
    QCOMPARE(storedPosition(ini()), (QStringList{QStringLiteral("1005"), QStringLiteral("1005")}));
  }
};

QTEST_GUILESS_MAIN(TestWindowManager)
#include "tst_window_manager.moc"
