// A pseudo-terminal pair for tests: the slave stands for a serial device and
// the master is the other end of the line. mapPort() points a COM name at
// the slave through the settings store of the running test.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "host/Settings.h"

namespace testing {

class PtyPair {
 public:
  PtyPair() {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
      return;
    m_master = master;
    m_slavePath = QString::fromLocal8Bit(::ttyname(slave));
    // Only the path is needed; keeping the slave open would hide hang-ups.
    ::close(slave);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Programs the test starts must not inherit the other end of the line,
    // or closing it here would not hang it up.
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
  }
  ~PtyPair() { closeMaster(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return m_master >= 0; }
  int master() const { return m_master; }
  const QString& slavePath() const { return m_slavePath; }

  void closeMaster() {
    if (m_master >= 0)
      ::close(m_master);
    m_master = -1;
  }

  // Everything that arrives within waitMs (returns early once `expected`
  // bytes are there).
  QByteArray readAll(int waitMs = 300, int expected = -1) const {
    QByteArray data;
    const QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired() && (expected < 0 || data.size() < expected)) {
      pollfd p{m_master, POLLIN, 0};
      if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
        break;
      char buf[512];
      const ssize_t n = ::read(m_master, buf, sizeof buf);
      if (n <= 0)
        break;
      data.append(buf, n);
    }
    return data;
  }

  // The slave's line settings as seen from the other end (on Linux the
  // master reports its slave's termios).
  termios slaveSettings() const {
    termios t{};
    ::tcgetattr(m_master, &t);
    return t;
  }

  bool mapPort(const QString& portName) const { return MapPort(portName, m_slavePath); }

  static bool MapPort(const QString& portName, const QString& path) {
    return host::SaveSetting(QString::fromLatin1(host::AppName), QStringLiteral("Ports"), portName,
                             path);
  }

 private:
  int m_master = -1;
  QString m_slavePath;
};

}  // namespace testing
