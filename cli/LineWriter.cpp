#include "LineWriter.h"

#include <QDateTime>

#include "serial/LineSettings.h"
#include "serial/SendLog.h"

namespace serve {

using Clock = std::chrono::steady_clock;

std::chrono::microseconds LineWriter::FrameTime(int count, const QString& settings) {
  const serial::LineSettings line = serial::ParseLineSettings(settings).value_or(serial::DefaultLine);
  // Half bits per character, so 1.5 stop bits count exactly.
  const qint64 halfBits = qint64(count) * serial::HalfBitsPerCharacter(line);
  return std::chrono::microseconds(halfBits * 1000000 / (2 * qint64(line.baud)));
}

LineWriter::LineWriter(std::unique_ptr<serial::Port> port, const QString& portName, const QString& settings,
                       QObject* parent)
    : QObject(parent),
      m_port(std::move(port)),
      m_log{serial::SendLogPath()},
      m_session(*m_port, QStringLiteral("serve"), serial::PortTarget{portName, false}, settings, m_log),
      m_frameTime(FrameTime(8, settings)) {}

LineWriter::~LineWriter() { stop(); }

void LineWriter::start() {
  if (!m_thread.joinable())
    m_thread = std::thread([this] { run(); });
}

void LineWriter::stop() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable())
    m_thread.join();
  m_session.close();
}

void LineWriter::finish(std::chrono::milliseconds within) {
  {
    std::lock_guard lock(m_mutex);
    m_finishing = true;
    m_finishBy = Clock::now() + within;
  }
  m_wake.notify_all();
}

void LineWriter::queueLocked(int digit) {
  if (m_frames[digit].isEmpty() || m_queued[digit])
    return;
  m_queued[digit] = true;
  m_queue.push_back(digit);
}

void LineWriter::post(int digit, const QString& frameText) {
  bool wake;
  {
    std::lock_guard lock(m_mutex);
    m_frames[digit] = frameText;
    // With boards queued already the writer is busy or pacing and comes
    // back for the queue by itself: under a flood most updates cost no
    // wake-up.
    wake = m_queue.empty();
    queueLocked(digit);
  }
  if (wake)
    m_wake.notify_one();
}

void LineWriter::resendAll() {
  {
    std::lock_guard lock(m_mutex);
    for (int d = protocol::FirstAddress; d <= protocol::LastAddress; ++d)
      queueLocked(d);
  }
  m_wake.notify_one();
}

void LineWriter::goneLocked(std::unique_lock<std::mutex>& lock, const QString& cause) {
  m_up = false;
  lock.unlock();
  m_session.close();
  emit portGone(cause);
  lock.lock();
}

void LineWriter::run() {
  std::unique_lock lock(m_mutex);
  Clock::time_point nextStart = Clock::now();
  while (!m_stop) {
    if (m_finishing && (!m_up || m_queue.empty() || Clock::now() >= m_finishBy))
      break;
    if (!m_up) {
      m_wake.wait_for(lock, std::chrono::milliseconds(ReopenMs), [this] { return m_stop || m_finishing; });
      if (m_stop || m_finishing)
        continue;
      lock.unlock();
      const bool opened = m_session.open().ok();
      if (const host::IgnoredFiles& passedOver = m_session.passedOver(); !passedOver.isEmpty())
        emit filesPassedOver(passedOver);
      lock.lock();
      if (opened) {
        m_up = true;
        // What the boards showed may be gone with the line: all again.
        for (int d = protocol::FirstAddress; d <= protocol::LastAddress; ++d)
          queueLocked(d);
        lock.unlock();
        emit portBack();
        lock.lock();
      }
      continue;
    }
    if (m_queue.empty()) {
      // Idle: look at the line now and then, so that an unplugged adapter
      // is noticed before the next update needs it.
      if (!m_wake.wait_for(lock, std::chrono::milliseconds(ReopenMs),
                           [this] { return m_stop || m_finishing || !m_queue.empty(); })) {
        if (m_port->hungUp())
          goneLocked(lock, QStringLiteral("port gone"));
      }
      continue;
    }
    // One frame per frame time, so that the latest state waits here, where
    // it can still be replaced, rather than in a driver's buffer.
    if (m_wake.wait_until(lock, nextStart, [this] { return m_stop; }))
      break;
    const int digit = m_queue.front();
    m_queue.pop_front();
    m_queued[digit] = false;
    const QString text = m_frames[digit];
    lock.unlock();

    const Clock::time_point started = Clock::now();
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    const serial::Written written = m_session.send(text);
    nextStart = started + m_frameTime;
    if (m_session.logFailure() && !m_logFailureTold) {
      m_logFailureTold = true;
      emit sendLogFailed(*m_session.logFailure());
    }

    lock.lock();
    if (written) {
      ++m_sent;
      lock.unlock();
      emit frameSent(digit, text, startedAt);
      lock.lock();
      continue;
    }
    // On the way out a line that failed gets no second try.
    if (m_finishing)
      break;
    // The board missed its state: it goes again at its next turn.
    queueLocked(digit);
    const serial::PortFailure& failure = written.failure();
    if (failure.cause == serial::PortFailure::Cause::DeviceGone ||
        failure.cause == serial::PortFailure::Cause::NotOpen || m_port->hungUp()) {
      goneLocked(lock, serial::SendResultText(failure.sent, failure.due, failure));
    } else {
      // A stopped line (XOFF, a stuck adapter): try again, but not at once.
      nextStart = Clock::now() + std::chrono::milliseconds(ReopenMs);
    }
  }
  const bool finished = m_finishing;
  lock.unlock();
  if (finished)
    emit drained();
}

}  // namespace serve
