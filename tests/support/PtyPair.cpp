/*
 * Opens a pseudo-terminal whose slave path stands in for a serial device, while tests talk through
 * the non-blocking master. A failed openpty leaves both descriptors at -1, which ok() reports and
 * the destructor tolerates. Port mapping and the lock probe work on the path alone, so neither
 * needs a slave descriptor kept here.
 */
#include "PtyPair.h"

#include <QDeadlineTimer>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <unistd.h>

#include "host/Settings.h"

namespace testing {

PtyPair::PtyPair(Slave slave) {
  int master = -1, slaveFd = -1;
  if (::openpty(&master, &slaveFd, nullptr, nullptr, nullptr) != 0)
    return;
  m_master = master;
  m_slavePath = QString::fromLocal8Bit(::ttyname(slaveFd));
  if (slave == Slave::KeptOpen) {
    m_slave = slaveFd;
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
  } else {
    // Only the path is needed; keeping the slave open would hide hang-ups.
    ::close(slaveFd);
  }
  ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
  // Programs the test starts must not inherit the other end of the line,
  // or closing it here would not hang it up.
  ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair() {
  closeMaster();
  if (m_slave >= 0)
    ::close(m_slave);
}

void PtyPair::closeMaster() {
  if (m_master >= 0)
    ::close(m_master);
  // The reset lets the destructor call this again after a test has hung up the line, without
  // closing a reused descriptor number.
  m_master = -1;
}

QByteArray PtyPair::readAll(int waitMs, int expected) const {
  QByteArray data;
  const QDeadlineTimer deadline(waitMs);
  // waitMs bounds the whole call, not each chunk. The result may exceed expected: with 4 expected
  // and 6 waiting, one read returns all 6.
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

termios PtyPair::slaveSettings() const {
  termios t{};
  ::tcgetattr(m_master, &t);
  return t;
}

bool PtyPair::slaveIsFree() const { return DeviceIsFree(m_slavePath); }

bool PtyPair::MapPort(const QString& portName, const QString& path) {
  return host::SaveSetting(QString::fromLatin1(host::AppName), QStringLiteral("Ports"), portName, path).ok();
}

bool DeviceIsFree(const QString& path) {
  // O_NOCTTY keeps the probe from acquiring a controlling terminal.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    return false;
  // flock belongs to the open description, so a lock held elsewhere in this process also counts;
  // closing fd drops the probe's own.
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

}  // namespace testing
