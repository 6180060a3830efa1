// The one writer of a held-open line: a thread of its own owns the port, so
// that a frame's time on the wire (33 ms at 2400 baud) or a stuck line never
// holds up the clients. Each board has one slot with its latest frame; a
// board is queued once however often it changes before its turn, and boards
// take turns in the order they changed, so no board waits behind another's
// burst and only the latest state of each goes out. Frames are paced at the
// line's speed even where the device would take them faster (a
// pseudo-terminal), so that nothing stale piles up in a driver's buffer.
//
// When the line goes away the writer closes the port, tries to open it again
// every second, and once it is back sends every board's state again.
//
// The writer thread touches nothing but the writer's own members: its port,
// its send log (the file found when the writer was made), its send session
// (which logs every frame) and the slots below, under the mutex. Its signals
// are emitted from that thread, so a receiver in another thread gets them
// queued. To open the port again it reads the port map's files, as any open
// does, and hands the files it had to pass over to the receiver of
// filesPassedOver() rather than telling anyone itself.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "protocol/BoardFrame.h"
#include "serial/SendSession.h"

namespace serve {

class LineWriter : public QObject {
  Q_OBJECT
 public:
  // port is open already; the writer owns it from here on, on its thread.
  LineWriter(std::unique_ptr<serial::Port> port, const QString& portName, const QString& settings,
             QObject* parent = nullptr);
  ~LineWriter() override;  // stops, closes the port

  void start();
  // Ends at once: waits for the frame under way, then releases the port.
  void stop();
  // Ends once each queued board's latest frame has gone out (each at most
  // once, at the line's pace), at the first write that fails, when the line
  // is away, or when within is up; then emits drained(). stop() still ends
  // it at once.
  void finish(std::chrono::milliseconds within);

  // The board's new frame; it goes out once, at the board's turn, unless a
  // newer one replaces it first.
  void post(int digit, const QString& frameText);
  // Queues the current frame of every board that has one (the refresh).
  void resendAll();

  bool portUp() const { return m_up.load(); }
  // Frames written whole since start.
  qint64 framesSent() const { return m_sent.load(); }

  // Time between the starts of two frames of count bytes at the line speed.
  static std::chrono::microseconds FrameTime(int count, const QString& settings);

  static constexpr int ReopenMs = 1000;

 signals:
  // Emitted from the writer thread: the line went away (cause is the send
  // log's word for it: "port gone", ...) and the port is closed.
  void portGone(const QString& cause);
  // Emitted from the writer thread: the port opened again, and every
  // board's state goes out again.
  void portBack();
  // Emitted from the writer thread after an attempt to open the port again,
  // whatever its outcome, when it refused port map files on the way (a
  // FIFO, a file too large) and went on without them; at every such
  // attempt, so that the receiver decides what it has told already.
  void filesPassedOver(const host::IgnoredFiles& files);
  // Emitted from the writer thread, once for the writer's life, when the
  // send log could not take a frame's line (why: "cannot write the send log
  // PATH: WHY"); frames go on without it.
  void sendLogFailed(const QString& why);
  // The board's frame went on the wire whole (emitted on the writer's
  // thread; at is when its write began, in milliseconds since the epoch).
  void frameSent(int digit, const QString& frameText, qint64 at);
  // Emitted from the writer thread when a finish() is done: nothing is
  // written from here on, and stop() returns at once.
  void drained();

 private:
  void run();
  void queueLocked(int digit);
  void goneLocked(std::unique_lock<std::mutex>& lock, const QString& cause);

  std::unique_ptr<serial::Port> m_port;
  serial::SendLogTarget m_log;  // found on the starting thread
  serial::SendSession m_session;
  bool m_logFailureTold = false;  // the writer thread's own
  std::chrono::microseconds m_frameTime;

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::array<QString, protocol::AddressCount> m_frames;  // the latest of each board, empty until set
  std::array<bool, protocol::AddressCount> m_queued{};
  std::deque<int> m_queue;
  bool m_stop = false;
  bool m_finishing = false;
  std::chrono::steady_clock::time_point m_finishBy;
  std::atomic<bool> m_up{true};
  std::atomic<qint64> m_sent{0};
  std::thread m_thread;
};

}  // namespace serve
