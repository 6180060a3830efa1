// One send cycle on a pseudo-terminal whose other end reads: open,
// configure, write 8 bytes, drain, close. The program's own port object
// beside the same system calls written plainly.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "bench/BenchMain.h"
#include "host/Settings.h"
#include "serial/SerialPort.h"
#include "tests/support/PtyPair.h"

namespace {

// The board's end: reads and discards whatever arrives until told to stop.
class Board {
 public:
  Board() : m_path(m_pty.slavePath().toStdString()) {
    if (!m_pty.ok())
      return;
    m_reader = std::thread([this] {
      char buf[256];
      pollfd p{m_pty.master(), POLLIN, 0};
      while (!m_stop.load()) {
        if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
          const ssize_t n = ::read(m_pty.master(), buf, sizeof buf);
          if (n > 0)
            m_received += n;
        }
      }
    });
  }
  ~Board() {
    m_stop = true;
    if (m_reader.joinable())
      m_reader.join();
  }
  const std::string& path() const { return m_path; }
  long received() const { return m_received; }

 private:
  testing::PtyPair m_pty{testing::PtyPair::Slave::KeptOpen};
  std::string m_path;
  std::thread m_reader;
  std::atomic<bool> m_stop{false};
  std::atomic<long> m_received{0};
};

const char kFrame[] = "FF D0 02 00 32 00 FA FD";
const unsigned char kBytes[] = {0xFF, 0xD0, 0x02, 0x00, 0x32, 0x00, 0xFA, 0xFD};

void BM_SendCycle_Program(benchmark::State& state) {
  Board board;
  QTemporaryDir dir;
  qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
  if (!host::SaveSetting(host::AppName, "Ports", "COM3", QString::fromStdString(board.path()))) {
    state.SkipWithError("the port map could not be saved");
    return;
  }
  const QString port = QStringLiteral("COM3"), settings = QStringLiteral("2400,n,8,1"),
                frame = QString::fromLatin1(kFrame);
  serial::Port serialPort;
  for (auto _ : state) {
    if (!serialPort.open(port, settings)) {
      state.SkipWithError("the open failed");
      break;
    }
    benchmark::DoNotOptimize(serialPort.write(frame).ok());
    serialPort.close();
  }
}

// The same system calls the serial module makes for one cycle, in the same
// order, written plainly: look at the port map's files (the user's, the
// site's, the old store), resolve the device, look for lock files, ask
// whether the device is there, open, check that it is a terminal nobody
// else has reserved, reserve it, configure and read back, write, see the
// output queue empty, give up exclusivity, close.
void BM_SendCycle_PlainCalls(benchmark::State& state) {
  Board board;
  QTemporaryDir dir;
  const std::string map = dir.path().toStdString() + "/Kalden_Dostrel.ini";
  const std::string userMap = dir.path().toStdString() + "/kalden/ports.ini";
  if (FILE* f = std::fopen(map.c_str(), "w")) {
    std::fprintf(f, "[Ports]\nCOM3=%s\n", board.path().c_str());
    std::fclose(f);
  }
  const std::string name = board.path().substr(board.path().rfind('/') + 1);
  const std::string locks[] = {"/var/lock/LCK.." + name, "/var/lock/LCK..pts_" + name, "/run/lock/LCK.." + name,
                               "/run/lock/LCK..pts_" + name};
  for (auto _ : state) {
    struct stat st {};
    ::stat(userMap.c_str(), &st);
    ::stat("/etc/kalden/ports.ini", &st);
    ::stat(map.c_str(), &st);
    char resolved[PATH_MAX];
    benchmark::DoNotOptimize(::realpath(board.path().c_str(), resolved));
    for (const std::string& lock : locks) {
      const int l = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
      if (l >= 0)
        ::close(l);
    }
    ::stat(resolved, &st);
    const int fd = ::open(resolved, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int held = 0;
    if (fd < 0 || !::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCGEXCL, &held) != 0 ||
        held || ::ioctl(fd, TIOCEXCL) != 0) {
      state.SkipWithError("open failed");
      break;
    }
    ::fstat(fd, &st);
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B2400);
    ::cfsetospeed(&t, B2400);
    t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | CSTOPB | CRTSCTS)) | CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    ::tcsetattr(fd, TCSANOW, &t);
    ::tcgetattr(fd, &t);
    benchmark::DoNotOptimize(::write(fd, kBytes, sizeof kBytes));
    int queued = 0;
    ::ioctl(fd, TIOCOUTQ, &queued);
    unsigned int lsr = 0;
    ::ioctl(fd, TIOCSERGETLSR, &lsr);
    if (::isatty(fd)) {
      ::ioctl(fd, TIOCOUTQ, &queued);
      ::ioctl(fd, TIOCNXCL);
    }
    ::close(fd);
  }
}

}  // namespace

BENCHMARK(BM_SendCycle_Program)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_SendCycle_PlainCalls)->Repetitions(15)->ReportAggregatesOnly(true);

int main(int argc, char** argv) { return RunBenchmarks<QCoreApplication>(argc, argv); }
