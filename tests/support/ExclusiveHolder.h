// Another program that holds a line with TIOCEXCL alone, no flock and no
// lock file: a child process that opens the device, sets the flag and keeps
// the line until asked whether the flag is still set. It is no far end: it
// lets go of the pseudo-terminal's master that the fork handed it.
#pragma once

#include <QByteArray>

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef TIOCGEXCL
#define TIOCGEXCL _IOR('T', 0x40, int)
#endif

namespace testing {

class ExclusiveHolder {
 public:
  ExclusiveHolder(const QByteArray& device, int master) {
    int ask[2], answer[2];
    if (::pipe(ask) != 0)
      return;
    if (::pipe(answer) != 0) {
      ::close(ask[0]);
      ::close(ask[1]);
      return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
      // Only calls that are safe after a fork of a threaded program.
      ::close(master);
      ::close(ask[1]);
      ::close(answer[0]);
      const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      const char ready = fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0 ? 1 : 0;
      char asked = 0;
      if (::write(answer[1], &ready, 1) == 1 && ::read(ask[0], &asked, 1) >= 0) {
        int exclusive = 0;
        const char still = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive ? 1 : 0;
        if (::write(answer[1], &still, 1) != 1)
          ::_exit(1);
      }
      ::_exit(0);
    }
    ::close(ask[0]);
    ::close(answer[1]);
    m_ask = ask[1];
    m_answer = answer[0];
    char ready = 0;
    m_holds = m_pid > 0 && ::read(m_answer, &ready, 1) == 1 && ready == 1;
  }
  ~ExclusiveHolder() {
    if (m_ask >= 0)
      ::close(m_ask);  // the holder reads the end of it and ends
    if (m_answer >= 0)
      ::close(m_answer);
    if (m_pid > 0)
      ::waitpid(m_pid, nullptr, 0);
  }
  ExclusiveHolder(const ExclusiveHolder&) = delete;
  ExclusiveHolder& operator=(const ExclusiveHolder&) = delete;

  // Whether the child opened the device and set the flag.
  bool holds() const { return m_holds; }

  // Whether the flag is still set; asked once, the holder then ends.
  bool stillExclusive() {
    const char ask = 1;
    char still = 0;
    return ::write(m_ask, &ask, 1) == 1 && ::read(m_answer, &still, 1) == 1 && still == 1;
  }

 private:
  pid_t m_pid = -1;
  int m_ask = -1;
  int m_answer = -1;
  bool m_holds = false;
};

// A program killed with SIGKILL while it held device with TIOCEXCL: the
// flag stays on the line, and no process is behind it. Whether the child
// set it and was killed.
inline bool LeaveExclusiveByAKilledProgram(const QByteArray& device) {
  const pid_t program = ::fork();
  if (program < 0)
    return false;
  if (program == 0) {
    const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0)
      ::kill(::getpid(), SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  return ::waitpid(program, &status, 0) == program && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace testing
