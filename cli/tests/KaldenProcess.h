// Running the kalden program from a test: a settings folder in which every
// COM name maps to nothing unless the test maps it (no test may reach the
// machine's own serial devices), and a state folder of its own for the send
// log.
#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "tests/support/PtyPair.h"

namespace testing {

struct KaldenRun {
  int code = -1;
  QString out;
  QString err;
};

class KaldenHome {
 public:
  KaldenHome() {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
    for (int n = 1; n <= 20; ++n)
      PtyPair::MapPort(QStringLiteral("COM%1").arg(n), QString());
  }

  bool ok() const { return m_config.isValid() && m_state.isValid(); }
  QString configPath() const { return m_config.path(); }
  QString statePath() const { return m_state.path(); }
  QString logPath() const { return m_state.path() + QStringLiteral("/kalden/send.log"); }

  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_state.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_state.path());
    return env;
  }

  void start(QProcess& p, const QStringList& args) const {
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral(KALDEN_BINARY), args);
  }

  KaldenRun run(const QStringList& args, int timeoutMs = 20000) const {
    QProcess p;
    start(p, args);
    if (!p.waitForFinished(timeoutMs)) {
      p.kill();
      p.waitForFinished();
      return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
  }

  QStringList logLines() const {
    QFile f(logPath());
    if (!f.open(QIODevice::ReadOnly))
      return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

 private:
  QTemporaryDir m_config;
  QTemporaryDir m_state;
};

// The bytes of a frame written as spaced hexadecimal text.
inline QByteArray hex(const QString& spaced) { return QByteArray::fromHex(spaced.toLatin1().replace(' ', "")); }

}  // namespace testing
