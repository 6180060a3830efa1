#include "OutputWriter.h"

#include <QMetaObject>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cli/ServePlatform.h"

namespace serve {

// Shared with the thread, which may outlive the writer.
struct OutputWriter::State {
  mutable std::mutex mutex;
  std::condition_variable wake;
  QByteArray pending;
  qint64 writing = 0;  // bytes the thread is writing now
  bool stop = false;
  bool gone = false;
  bool done = false;               // the thread has ended
  OutputWriter* writer = nullptr;  // null once the writer is gone

  // Emits in the writer's event loop; a call still queued when the writer
  // goes is dropped with it. Called with the mutex held.
  template <typename F>
  void tell(F report) {
    if (OutputWriter* w = writer)
      QMetaObject::invokeMethod(
          w, [w, report] { report(w); }, Qt::QueuedConnection);
  }

  void run() {
    std::unique_lock lock(mutex);
    while (true) {
      wake.wait(lock, [this] { return stop || !pending.isEmpty(); });
      if (pending.isEmpty())
        break;
      const QByteArray bytes = std::exchange(pending, {});
      writing = bytes.size();
      lock.unlock();
      const bool written = WriteStandardOutput(bytes);
      lock.lock();
      writing = 0;
      if (!written) {
        gone = true;
        pending.clear();
        tell([](OutputWriter* w) { emit w->gone(); });
        break;
      }
      if (pending.isEmpty())
        tell([](OutputWriter* w) { emit w->drained(); });
    }
    done = true;
    wake.notify_all();
  }
};

OutputWriter::OutputWriter() : m_state(std::make_shared<State>()) {
  m_state->writer = this;
  std::thread([state = m_state] { state->run(); }).detach();
}

OutputWriter::~OutputWriter() {
  std::unique_lock lock(m_state->mutex);
  m_state->writer = nullptr;
  m_state->stop = true;
  m_state->wake.notify_all();
  m_state->wake.wait_for(lock, std::chrono::milliseconds(EndWaitMs), [this] { return m_state->done; });
}

void OutputWriter::write(const QByteArray& bytes) {
  std::lock_guard lock(m_state->mutex);
  if (m_state->gone || bytes.isEmpty())
    return;
  m_state->pending += bytes;
  m_state->wake.notify_all();
}

qint64 OutputWriter::queued() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->pending.size() + m_state->writing;
}

bool OutputWriter::isGone() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->gone;
}

}  // namespace serve
