// Console control events into the event loop: Ctrl+C and Ctrl+Break come as
// SIGINT; closing the console window, log-off and shut-down as SIGTERM.
//
// The system calls the handler on a thread of its own. The handler only
// queues the request to the listener's thread, where any Qt call is safe.
// After a close, log-off or shut-down event the system ends the process as
// soon as the handler returns, so for those the handler waits, within the
// few seconds the system allows, until the program has let go of the
// listener (its windows closed, its settings saved).
#include "host/SignalSource.h"

#include <QMetaObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <windows.h>

namespace host::platform {
namespace {

class Win32SignalSource;

// The one listener, guarded: the handler thread reads it while the event
// loop's thread may be destroying it.
std::mutex g_mutex;
std::condition_variable g_released;
Win32SignalSource* g_listener = nullptr;
// The first request since the listener started, for FirstTerminationSignal.
std::atomic<int> g_first{0};

// The system gives a console 5 s after a close event, and a little more at
// log-off and shut-down, before it ends the process anyway.
constexpr auto kCloseWait = std::chrono::milliseconds(4000);

BOOL WINAPI onConsoleControl(DWORD event);

class Win32SignalSource : public QObject {
 public:
  explicit Win32SignalSource(std::function<void(int)> deliver) : m_deliver(std::move(deliver)) {}

  bool start() {
    std::lock_guard lock(g_mutex);
    if (g_listener)
      return false;  // another listener lives
    if (!SetConsoleCtrlHandler(onConsoleControl, TRUE))
      return false;
    g_first.store(0);
    g_listener = this;
    return true;
  }

  ~Win32SignalSource() override {
    {
      std::lock_guard lock(g_mutex);
      if (g_listener != this)
        return;
      g_listener = nullptr;
    }
    // Without the handler, Ctrl+C ends the process again as it did before.
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    g_released.notify_all();
  }

  // On the handler's thread, with g_mutex held.
  void post(int signalNumber) {
    QPointer<Win32SignalSource> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, signalNumber] {
          if (self)
            self->m_deliver(signalNumber);
        },
        Qt::QueuedConnection);
  }

 private:
  std::function<void(int)> m_deliver;
};

BOOL WINAPI onConsoleControl(DWORD event) {
  int signalNumber = 0;
  bool endsTheProcess = false;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: signalNumber = SIGINT; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      signalNumber = SIGTERM;
      endsTheProcess = true;
      break;
    default: return FALSE;
  }
  std::unique_lock lock(g_mutex);
  if (!g_listener)
    return FALSE;  // the next handler (the system's: end the process)
  int none = 0;
  g_first.compare_exchange_strong(none, signalNumber);
  g_listener->post(signalNumber);
  if (endsTheProcess)
    g_released.wait_for(lock, kCloseWait, [] { return g_listener == nullptr; });
  return TRUE;
}

}  // namespace

int FirstTerminationSignal() { return g_first.load(); }

std::span<const DeliveredSignal> DeliveredSignals() {
  static constexpr DeliveredSignal delivered[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};
  return delivered;
}

std::unique_ptr<QObject> ListenForTerminationSignals(std::function<void(int)> deliver) {
  auto source = std::make_unique<Win32SignalSource>(std::move(deliver));
  if (!source->start())
    return nullptr;
  return source;
}

}  // namespace host::platform
