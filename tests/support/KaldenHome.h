// Running the kalden program from a test: a settings folder in which every
// COM name maps to nothing unless the test maps it (no test may reach the
// machine's own serial devices), and a state folder of its own for the send
// log and serve's socket; what a running kalden has written to its standard
// error; and the frames a line carried. The suite that includes this
// defines KALDEN_BINARY, the program it runs.
#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/PtyPair.h"

#ifndef KALDEN_BINARY
#error "the suite that runs kalden defines KALDEN_BINARY as the path of the program"
#endif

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
  // Where serve on portName listens unless told otherwise.
  QString socketPath(const QString& portName) const {
    return m_state.path() + QStringLiteral("/kalden/") + portName + QStringLiteral(".sock");
  }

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

// Adds what p has written to its standard error since the last look to err.
inline void ReadErr(QProcess& p, QString& err) { err += QString::fromUtf8(p.readAllStandardError()); }

// Reads p's standard error into err until text has come times over there;
// false when p ended or waitMs went by first.
inline bool WaitForErr(QProcess& p, QString& err, const QString& text, int waitMs, qsizetype times = 1) {
  const QDeadlineTimer deadline(waitMs);
  for (ReadErr(p, err); err.count(text) < times && !deadline.hasExpired(); ReadErr(p, err)) {
    if (p.state() == QProcess::NotRunning)
      break;
    p.waitForReadyRead(50);
  }
  return err.count(text) >= times;
}

// The bytes of a frame written as spaced hexadecimal text.
inline QByteArray hex(const QString& spaced) { return QByteArray::fromHex(spaced.toLatin1().replace(' ', "")); }

// The bytes of several such frames, one after another.
inline QByteArray HexFrames(const QStringList& texts) {
  QByteArray all;
  for (const QString& t : texts)
    all += hex(t);
  return all;
}

// The frames in what the far end of a line read, eight bytes each from the
// start; a part left over at the end is no frame yet.
inline QList<QByteArray> WholeFrames(const QByteArray& wire) {
  QList<QByteArray> frames;
  for (qsizetype i = 0; i + 8 <= wire.size(); i += 8)
    frames << wire.mid(i, 8);
  return frames;
}

}  // namespace testing
