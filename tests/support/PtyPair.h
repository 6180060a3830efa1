// A pseudo-terminal pair for tests and benchmarks: the slave stands for a
// serial device and the master is the other end of the line. mapPort()
// points a COM name at the slave through the settings store of the running
// program.
#pragma once

#include <QByteArray>
#include <QString>

#include <termios.h>

namespace testing {

class PtyPair {
 public:
  enum class Slave {
    Closed,    // only the path is kept: closing the master hangs the line up
    KeptOpen,  // the line stays up between two programs' opens
  };

  explicit PtyPair(Slave slave = Slave::Closed);
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return m_master >= 0; }
  int master() const { return m_master; }
  int slave() const { return m_slave; }  // -1 unless kept open
  const QString& slavePath() const { return m_slavePath; }

  void closeMaster();

  // Everything that arrives within waitMs (returns early once `expected`
  // bytes are there).
  QByteArray readAll(int waitMs = 300, int expected = -1) const;

  // The slave's line settings as seen from the other end (on Linux the
  // master reports its slave's termios).
  termios slaveSettings() const;

  // True when nobody holds the slave: another program could lock it now.
  bool slaveIsFree() const;

  bool mapPort(const QString& portName) const { return MapPort(portName, m_slavePath); }
  static bool MapPort(const QString& portName, const QString& path);

 private:
  int m_master = -1;
  int m_slave = -1;
  QString m_slavePath;
};

// True when nobody holds the device at path: it opens, and an exclusive
// flock on it succeeds.
bool DeviceIsFree(const QString& path);

}  // namespace testing
