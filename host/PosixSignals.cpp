// SIGINT, SIGTERM and SIGHUP into the event loop, the way Qt's own advice
// for Unix signal handlers goes: the handler only writes the signal's number
// into a socket pair, and a socket notifier on the other end hands it on
// where any Qt call is safe.
#include "host/SignalSource.h"

#include <QPointer>
#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace host::platform {
namespace {

constexpr std::array<DeliveredSignal, 3> kSignals{{{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}};

// A signal handler reaches only globals; the one listener owns this end.
std::atomic<int> g_writeEnd{-1};
std::atomic<int> g_first{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

void onSignal(int signalNumber) {
  const int savedErrno = errno;
  int none = 0;
  g_first.compare_exchange_strong(none, signalNumber);
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  // The pair does not block: when it is full it already holds requests to
  // end, and a handler that waited for room would hang the program.
  [[maybe_unused]] const ssize_t n = ::write(g_writeEnd.load(), &byte, 1);
  errno = savedErrno;
}

class PosixSignalSource : public QObject {
 public:
  explicit PosixSignalSource(std::function<void(int)> deliver) : m_deliver(std::move(deliver)) {}

  bool start() {
    if (g_writeEnd.load() >= 0)
      return false;  // another listener lives
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_pair) != 0)
      return false;
    m_notifier = new QSocketNotifier(m_pair[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PosixSignalSource::drain);
    g_first.store(0);
    g_writeEnd.store(m_pair[1]);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Calls the program is in when the signal comes go on; the request is
    // handled in the event loop.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
      m_installed[i] = ::sigaction(kSignals[i].number, &action, &m_previous[i]) == 0;
    return true;
  }

  ~PosixSignalSource() override {
    // The previous handling first, so that no handler writes to an end that
    // is closed (or already reused for another file).
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      if (m_installed[i])
        ::sigaction(kSignals[i].number, &m_previous[i], nullptr);
    }
    if (m_pair[1] >= 0 && g_writeEnd.load() == m_pair[1])
      g_writeEnd.store(-1);
    delete m_notifier;
    for (int end : m_pair) {
      if (end >= 0)
        ::close(end);
    }
  }

 private:
  void drain() {
    std::array<unsigned char, 64> bytes{};
    QPointer<QObject> alive(this);
    for (;;) {
      const ssize_t n = ::read(m_pair[0], bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return;
      // What is connected may end the program, and with it this object.
      for (ssize_t i = 0; i < n && alive; ++i)
        m_deliver(bytes[std::size_t(i)]);
      if (!alive)
        return;
    }
  }

  std::function<void(int)> m_deliver;
  int m_pair[2] = {-1, -1};
  QSocketNotifier* m_notifier = nullptr;
  std::array<struct sigaction, kSignals.size()> m_previous{};
  std::array<bool, kSignals.size()> m_installed{};
};

}  // namespace

int FirstTerminationSignal() { return g_first.load(); }

std::span<const DeliveredSignal> DeliveredSignals() { return kSignals; }

std::unique_ptr<QObject> ListenForTerminationSignals(std::function<void(int)> deliver) {
  auto source = std::make_unique<PosixSignalSource>(std::move(deliver));
  if (!source->start())
    return nullptr;
  return source;
}

}  // namespace host::platform
