// The update channel measured: kalden serve taking updates over its socket
// on a pseudo-terminal with no wire, beside plain writes of the same frames
// and beside spawning kalden send once per update; then serve on a
// simulated 2400-baud line (the far end reads one byte per character time)
// under a flood of updates for ten boards; then one update at a time with
// idle clients on the socket, beside the same with none; then, when
// mosquitto is installed, serve on a broker: the latency of one set beside
// the broker's own delivery to mosquitto_sub, and a flood through the
// broker beside the same flood through the socket; and serve whose login
// the broker refuses, beside serve joined and idle.
//
// Usage: bench_serve KALDEN [updates]. Prints these lines for bench/table.py:
//   channel UPDATES WALL_S CPU_S FLOOR_FRAMES FLOOR_WALL_S FLOOR_CPU_S SPAWNS SPAWN_WALL_S SPAWN_CPU_S
//   line FRAMES_PER_S CAPACITY_PER_S LATENCY_MAX_FRAMES LATENCY_MEDIAN_FRAMES BOARDS
//   idle CLIENTS CPU_PER_UPDATE_S FLOOR_CPU_PER_UPDATE_S
//   mqtt_latency TRIALS MEDIAN_S P99_S FLOOR_MEDIAN_S FLOOR_P99_S
//   mqtt_flood SETS FRAMES_PER_S CAPACITY_PER_S BOARDS_LATEST CPU_PER_SET_S SOCKET_CPU_PER_SET_S RSS_BEFORE_KB
//              RSS_PEAK_KB RSS_AFTER_KB
//   mqtt_refused WINDOW_S CPU_SHARE_REFUSED CPU_SHARE_JOINED_IDLE
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/MqttBroker.h"
#include "tests/support/PtyPair.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double cpuSeconds(const rusage& r) {
  return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}
double threadCpu() {
  rusage r{};
  ::getrusage(RUSAGE_THREAD, &r);
  return cpuSeconds(r);
}

pid_t spawn(const std::vector<std::string>& args, bool quiet = true, const char* input = "/dev/null") {
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for the child and returns its processor time.
double reap(pid_t pid, int* status = nullptr) {
  rusage r{};
  int s = 0;
  ::wait4(pid, &s, 0, &r);
  if (status)
    *status = s;
  return cpuSeconds(r);
}

int connectTo(const std::string& path, int waitMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  while (Clock::now() < deadline) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
      return fd;
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// The far end with no wire: reads everything as it comes.
class Drain {
 public:
  explicit Drain(int fd) : m_fd(fd), m_thread([this] { run(); }) {}
  ~Drain() {
    m_stop = true;
    m_thread.join();
  }
  long bytes() const { return m_bytes; }

 private:
  void run() {
    char buf[4096];
    pollfd p{m_fd, POLLIN, 0};
    while (!m_stop) {
      if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n > 0)
          m_bytes += n;
      }
    }
  }
  int m_fd;
  std::atomic<bool> m_stop{false};
  std::atomic<long> m_bytes{0};
  std::thread m_thread;
};

// A line at 2400 baud, 10 bits a character: a byte can be taken only one
// character time after the one before it. Frames are timed at their last byte.
class SlowLine {
 public:
  explicit SlowLine(int fd) : m_fd(fd), m_thread([this] { run(); }) {}
  ~SlowLine() {
    m_stop = true;
    m_thread.join();
  }
  struct Frame {
    Clock::time_point at;
    int digit;
    int places;
  };
  std::vector<Frame> frames() {
    std::lock_guard lock(m_mutex);
    return m_frames;
  }
  static constexpr std::chrono::microseconds ByteTime{4167};

 private:
  void run() {
    QByteArray frame;
    Clock::time_point next = Clock::now();
    pollfd p{m_fd, POLLIN, 0};
    while (!m_stop) {
      if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
        continue;
      // The line was idle until now: it saves up no time.
      next = std::max(next, Clock::now());
      std::this_thread::sleep_until(next);
      char c;
      if (::read(m_fd, &c, 1) != 1)
        continue;
      next += ByteTime;
      if (frame.isEmpty() && quint8(c) != 0xFF)
        continue;
      frame += c;
      if (frame.size() == 8) {
        std::lock_guard lock(m_mutex);
        m_frames.push_back({next, quint8(frame[1]) - 0xD0, quint8(frame[3]) * 256 + quint8(frame[4])});
        frame.clear();
      }
    }
  }
  int m_fd;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<Frame> m_frames;
  std::thread m_thread;
};

// Answers read on their own thread, so that the client never blocks the
// server by leaving them unread.
class Answers {
 public:
  explicit Answers(int fd) : m_fd(fd), m_thread([this] { run(); }) {}
  ~Answers() { m_thread.join(); }
  long count() const { return m_count; }
  long errors() const { return m_errors; }
  Clock::time_point last() const { return Clock::time_point(Clock::duration(m_last.load())); }

 private:
  void run() {
    char buf[65536];
    bool lineStart = true;
    for (;;) {
      const ssize_t n = ::read(m_fd, buf, sizeof buf);
      if (n <= 0)
        return;
      for (ssize_t i = 0; i < n; ++i) {
        if (lineStart && buf[i] == 'e')
          ++m_errors;
        lineStart = buf[i] == '\n';
        if (lineStart)
          ++m_count;
      }
      m_last = Clock::now().time_since_epoch().count();
    }
  }
  int m_fd;
  std::atomic<long> m_count{0};
  std::atomic<long> m_errors{0};
  std::atomic<Clock::rep> m_last{0};
  std::thread m_thread;
};

bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0)
      return false;
    done += size_t(n);
  }
  return true;
}

std::string update(int i) {
  char line[32];
  const int n = std::snprintf(line, sizeof line, "D%d places=%d\n", i % 10, (i / 10) % 1201);
  return std::string(line, size_t(n));
}

struct Serve {
  pid_t pid = -1;
  int client = -1;
};

Serve startServe(const std::string& kalden, const std::string& socket) {
  Serve s;
  s.pid = spawn({kalden, "serve", "--port", "COM5", "--socket", socket});
  s.client = connectTo(socket, 10000);
  return s;
}

double stopServe(Serve& s) {
  ::shutdown(s.client, SHUT_WR);
  ::kill(s.pid, SIGTERM);
  const double cpu = reap(s.pid);
  ::close(s.client);
  return cpu;
}

// The processor time of every thread of a process so far, in seconds.
double processCpu(pid_t pid) {
  QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  double total = 0;
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile f(tasks.filePath(task) + QStringLiteral("/schedstat"));
    if (f.open(QIODevice::ReadOnly))
      total += f.readAll().split(' ').value(0).toDouble() / 1e9;
  }
  return total;
}

// The processor time serve takes per update sent one at a time, each
// answered before the next (so each needs a pass of its event loop), with
// this many clients connected that send nothing.
double cpuPerUpdate(const std::string& kalden, const std::string& socket, int idleClients, int updates) {
  testing::PtyPair pty(testing::PtyPair::Slave::KeptOpen);
  pty.mapPort(QStringLiteral("COM5"));
  Drain drain(pty.master());
  Serve s = startServe(kalden, socket);
  std::vector<int> idle;
  for (int i = 0; i < idleClients; ++i)
    idle.push_back(connectTo(socket, 10000));
  auto roundTrip = [&](int i) {
    writeAll(s.client, update(i));
    char c = 0;
    while (::read(s.client, &c, 1) == 1 && c != '\n') {
    }
  };
  for (int i = 0; i < 200; ++i)  // every client accepted, the line warm
    roundTrip(i);
  const double cpu0 = processCpu(s.pid);
  for (int i = 0; i < updates; ++i)
    roundTrip(i);
  const double cpu = processCpu(s.pid) - cpu0;
  for (int fd : idle)
    ::close(fd);
  stopServe(s);
  return cpu / updates;
}

long rssKb(pid_t pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// Waits until every board's latest value (digit to places) went on the
// line after from; the time the last of them went, or nothing by the
// deadline. Samples the memory of pid meanwhile into *peak.
std::optional<Clock::time_point> waitForLatest(SlowLine& line, const std::map<int, int>& latest,
                                               Clock::time_point from, pid_t pid, long* peak) {
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline) {
    *peak = std::max(*peak, rssKb(pid));
    std::map<int, Clock::time_point> seen;
    for (const auto& f : line.frames())
      if (f.at >= from && latest.count(f.digit) && latest.at(f.digit) == f.places)
        seen[f.digit] = f.at;
    if (seen.size() == latest.size()) {
      Clock::time_point last = from;
      for (const auto& [digit, at] : seen)
        last = std::max(last, at);
      return last;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// The line's frames a second between from and to.
double pace(SlowLine& line, Clock::time_point from, Clock::time_point to) {
  long n = 0;
  for (const auto& f : line.frames())
    n += f.at > from && f.at <= to;
  return n / seconds(to - from);
}

void mqttBench(const std::string& kalden, const std::string& socket, const QString& folder) {
  // A broker set up for a flood: it keeps every set it has not delivered
  // yet instead of dropping those past a thousand.
  testing::MqttBroker broker(QStringLiteral("max_queued_messages 0\n"));
  if (!broker.start()) {
    std::fprintf(stderr, "bench_serve: the broker did not start\n");
    return;
  }
  const std::string host = "127.0.0.1", port = std::to_string(broker.port());
  auto setTopic = [&](int digit) { return "kalden/bench/COM5/D" + std::to_string(digit) + "/set"; };
  testing::PtyPair pty(testing::PtyPair::Slave::KeptOpen);
  pty.mapPort(QStringLiteral("COM5"));
  const int master = pty.master();
  Serve s;
  s.pid = spawn({kalden, "serve", "--port", "COM5", "--socket", socket, "--mqtt", broker.url().toStdString(),
                 "--site", "bench"});
  s.client = connectTo(socket, 10000);
  auto publish = [&](const std::string& t, const std::string& payload) {
    return spawn({"/usr/bin/mosquitto_pub", "-h", host, "-p", port, "-q", "1", "-t", t, "-m", payload});
  };
  // Its first byte on the pseudo-terminal, then the rest of the frame.
  auto firstByte = [&](int waitMs) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0)
      return false;
    char frame[8];
    size_t got = 0;
    while (got < 8 && ::poll(&p, 1, 1000) > 0) {
      const ssize_t n = ::read(master, frame + got, 8 - got);
      if (n <= 0)
        break;
      got += size_t(n);
    }
    return true;
  };
  // Until serve is subscribed: a set now and then until one reaches the line.
  for (int i = 0; i < 100; ++i) {
    reap(publish(setTopic(1), "1"));
    if (firstByte(100))
      break;
  }

  // 1. Latency on an idle line, beside the broker's own delivery.
  testing::MqttSubscriber floorSub(broker, {"bench/floor"});
  std::vector<double> ours, floor;
  const int trials = 40;
  for (int i = 0; i < trials; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // idle: the last frame is long gone
    auto start = Clock::now();
    const pid_t pub = publish(setTopic(2), std::to_string(100 + i));
    if (firstByte(5000))
      ours.push_back(seconds(Clock::now() - start));
    reap(pub);
    const std::string payload = std::string("f").append(std::to_string(i));
    start = Clock::now();
    const pid_t floorPub = publish("bench/floor", payload);
    if (!floorSub.waitFor(QString::fromStdString(" " + payload), 5000).isEmpty())
      floor.push_back(seconds(Clock::now() - start));
    reap(floorPub);
  }
  std::printf("mqtt_latency %zu %.6f %.6f %.6f %.6f\n", ours.size(), quantile(ours, 0.5), quantile(ours, 0.99),
              quantile(floor, 0.5), quantile(floor, 0.99));
  std::fflush(stdout);

  // 2. A flood of sets for ten boards, one publisher per board, on a
  // 2400-baud line; then the same updates through the socket.
  SlowLine line(master);
  const int sets = 100000, boards = 10;
  std::map<int, int> latest;
  std::vector<std::string> inputs;
  std::string socketLines;
  for (int b = 0; b < boards; ++b) {
    const std::string path = (folder + QStringLiteral("/sets%1").arg(b)).toStdString();
    std::string text;
    for (int i = 0; i < sets / boards; ++i) {
      text += std::to_string((i * 7 + b) % 1201) + "\n";
      latest[b] = (i * 7 + b) % 1201;
    }
    FILE* f = std::fopen(path.c_str(), "w");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    inputs.push_back(path);
  }
  for (int i = 0; i < sets / boards; ++i)
    for (int b = 0; b < boards; ++b)
      socketLines.append("D")
          .append(std::to_string(b))
          .append(" places=")
          .append(std::to_string((i * 7 + b + 600) % 1201))
          .append("\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long rssBefore = rssKb(s.pid);
  long peak = rssBefore;
  double cpu0 = processCpu(s.pid);
  auto start = Clock::now();
  std::vector<pid_t> pubs;
  for (int b = 0; b < boards; ++b)
    pubs.push_back(spawn({"/usr/bin/mosquitto_pub", "-h", host, "-p", port, "-q", "1", "-t", setTopic(b), "-l"},
                         true, inputs[size_t(b)].c_str()));
  for (pid_t pub : pubs)
    reap(pub);
  const auto done = waitForLatest(line, latest, start, s.pid, &peak);
  const double mqttCpu = processCpu(s.pid) - cpu0;
  const double fps = done ? pace(line, start + std::chrono::milliseconds(300), *done) : -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long rssAfter = rssKb(s.pid);

  std::map<int, int> socketLatest;
  for (int b = 0; b < boards; ++b)
    socketLatest[b] = ((sets / boards - 1) * 7 + b + 600) % 1201;
  long ignored = 0;
  double socketCpu = -1;
  {
    Answers a(s.client);
    cpu0 = processCpu(s.pid);
    start = Clock::now();
    writeAll(s.client, socketLines);
    if (waitForLatest(line, socketLatest, start, s.pid, &ignored))
      socketCpu = processCpu(s.pid) - cpu0;
    stopServe(s);
  }
  std::printf("mqtt_flood %d %.3f %.3f %d %.9f %.9f %ld %ld %ld\n", sets, fps,
              1.0 / (8 * seconds(SlowLine::ByteTime)), done ? boards : 0, mqttCpu / sets, socketCpu / sets,
              rssBefore, peak, rssAfter);
}

// What serve costs while a broker refuses its login: one attempt at the
// start, then one after each wait of the back-off (1 s doubling to 30 s),
// nothing in between; beside serve joined to a broker and left idle for
// the same time. The first two seconds, serve's start and its first
// attempt, are left out of both.
void mqttRefused(const std::string& kalden, const std::string& socket, const QString& folder) {
  const std::string passwords = (folder + QStringLiteral("/passwd")).toStdString();
  int status = 0;
  reap(spawn({"/usr/bin/mosquitto_passwd", "-c", "-b", passwords, "counter", "right"}), &status);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_serve: mosquitto_passwd failed\n");
    return;
  }
  testing::MqttBroker refusing(
      QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(QString::fromStdString(passwords)));
  testing::MqttBroker open;
  if (!refusing.start() || !open.start()) {
    std::fprintf(stderr, "bench_serve: the broker did not start\n");
    return;
  }
  const auto window = std::chrono::seconds(10);
  auto cpuOver = [&](const std::vector<std::string>& args) {
    testing::PtyPair pty(testing::PtyPair::Slave::KeptOpen);
    pty.mapPort(QStringLiteral("COM5"));
    Drain drain(pty.master());
    Serve s;
    s.pid = spawn(args);
    s.client = connectTo(socket, 10000);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpu0 = processCpu(s.pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(window);
    const double cpu = processCpu(s.pid) - cpu0;
    const double wall = seconds(Clock::now() - start);
    stopServe(s);
    return cpu / wall;
  };
  const double refused = cpuOver({"/usr/bin/env", "KALDEN_MQTT_PASSWORD=wrong", kalden, "serve", "--port", "COM5",
                                  "--socket", socket, "--mqtt", refusing.url().toStdString(), "--site", "bench",
                                  "--mqtt-user", "counter"});
  const double joined = cpuOver({kalden, "serve", "--port", "COM5", "--socket", socket, "--mqtt",
                                 open.url().toStdString(), "--site", "bench"});
  std::printf("mqtt_refused %.0f %.6f %.6f\n", seconds(window), refused, joined);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_serve KALDEN [updates]\n");
    return 2;
  }
  const std::string kalden = argv[1];
  const int updates = argc > 2 ? std::atoi(argv[2]) : 200000;
  QTemporaryDir home;
  qputenv("XDG_STATE_HOME", QFile::encodeName(home.path()));  // the send log of these runs
  const std::string socket = (home.path() + QStringLiteral("/serve.sock")).toStdString();
  std::signal(SIGPIPE, SIG_IGN);

  std::string all;
  for (int i = 0; i < updates; ++i)
    all += update(i);

  // 1. serve with no wire: updates in as fast as the client can write them.
  double wall = 0, cpu = 0;
  {
    testing::PtyPair pty(testing::PtyPair::Slave::KeptOpen);
    pty.mapPort(QStringLiteral("COM5"));
    Drain drain(pty.master());
    // Its start and end alone, to take off the figure below.
    Serve idle = startServe(kalden, socket);
    {
      Answers a(idle.client);
      writeAll(idle.client, update(0));
      while (a.count() < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ::shutdown(idle.client, SHUT_WR);
      ::kill(idle.pid, SIGTERM);
      const double idleCpu = reap(idle.pid);
      ::close(idle.client);
      cpu = -idleCpu;
    }
    Serve s = startServe(kalden, socket);
    Answers a(s.client);
    const auto start = Clock::now();
    writeAll(s.client, all);
    while (a.count() < updates)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    wall = seconds(a.last() - start);
    cpu += stopServe(s);
    if (a.errors())
      std::fprintf(stderr, "bench_serve: %ld updates were refused\n", a.errors());
  }

  // The floor: the same frames written plainly to a pseudo-terminal.
  double floorWall = 0, floorCpu = 0;
  const int floorFrames = updates;
  {
    testing::PtyPair pty(testing::PtyPair::Slave::KeptOpen);
    Drain drain(pty.master());
    const int fd = ::open(pty.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B2400);
    ::tcsetattr(fd, TCSANOW, &t);
    const unsigned char frame[8] = {0xFF, 0xD3, 0x02, 0x00, 0x78, 0x00, 0xFA, 0xFD};
    const double cpu0 = threadCpu();
    const auto start = Clock::now();
    for (int i = 0; i < floorFrames; ++i) {
      if (::write(fd, frame, 8) != 8)
        break;
    }
    floorWall = seconds(Clock::now() - start);
    floorCpu = threadCpu() - cpu0;
    ::close(fd);
  }

  // One spawn of kalden send per update, as integrators do without serve.
  const int spawns = 30;
  double spawnWall = 0, spawnCpu = 0;
  {
    testing::PtyPair pty(testing::PtyPair::Slave::KeptOpen);
    pty.mapPort(QStringLiteral("COM5"));
    Drain drain(pty.master());
    const auto start = Clock::now();
    for (int i = 0; i < spawns; ++i)
      spawnCpu += reap(spawn({kalden, "send", "--port", "COM5", "--places", std::to_string(i)}));
    spawnWall = seconds(Clock::now() - start);
  }
  std::printf("channel %d %.6f %.6f %d %.6f %.6f %d %.6f %.6f\n", updates, wall, cpu, floorFrames, floorWall,
              floorCpu, spawns, spawnWall, spawnCpu);

  // 2. A simulated 2400-baud line under a flood for ten boards.
  {
    testing::PtyPair pty(testing::PtyPair::Slave::KeptOpen);
    pty.mapPort(QStringLiteral("COM5"));
    SlowLine line(pty.master());
    Serve s = startServe(kalden, socket);
    Answers a(s.client);
    std::map<int, int> latest;
    long sent = 0;
    const auto start = Clock::now();
    const auto floodFor = std::chrono::seconds(4);
    int i = 0;
    while (Clock::now() - start < floodFor) {
      std::string batch;
      for (int k = 0; k < 50; ++k, ++i) {
        batch += update(i);
        latest[i % 10] = (i / 10) % 1201;
      }
      writeAll(s.client, batch);
      sent += 50;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    while (a.count() < sent)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto end = a.last();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    stopServe(s);

    const auto frames = line.frames();
    const auto from = start + std::chrono::milliseconds(500);
    long onWire = 0;
    for (const auto& f : frames)
      onWire += f.at >= from && f.at <= end;
    const double fps = onWire / seconds(end - from);
    const double frameTime = 8 * seconds(SlowLine::ByteTime);
    std::vector<double> lags;
    for (const auto& [digit, places] : latest) {
      for (const auto& f : frames) {
        if (f.digit == digit && f.places == places && f.at >= end - std::chrono::milliseconds(500)) {
          lags.push_back(std::max(0.0, seconds(f.at - end)) / frameTime);
          break;
        }
      }
    }
    std::sort(lags.begin(), lags.end());
    const double maxLag = lags.size() == latest.size() ? lags.back() : -1;
    std::printf("line %.3f %.3f %.3f %.3f %zu\n", fps, 1.0 / frameTime, maxLag,
                lags.empty() ? -1.0 : lags[lags.size() / 2], lags.size());
  }

  // 3. Idle clients: they must cost an update nothing.
  {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;  // a thousand clients here, as many in serve
    ::setrlimit(RLIMIT_NOFILE, &files);
    const int clients = 1000, steps = 5000;
    const double none = cpuPerUpdate(kalden, socket, 0, steps);
    const double many = cpuPerUpdate(kalden, socket, clients, steps);
    std::printf("idle %d %.9f %.9f\n", clients, many, none);
  }
  std::fflush(stdout);

  // 4. serve on a broker, when there is one to start.
  if (testing::MqttBroker::Available()) {
    mqttBench(kalden, socket, home.path());
    mqttRefused(kalden, socket, home.path());
  }
  return 0;
}
