#include "SendSession.h"

#include <QDeadlineTimer>
#include <QThread>
#include <cerrno>

#include "protocol/FrameText.h"

namespace serial {

SendSession::SendSession(Port& port, QString program, PortTarget target, QString settings, SendLogTarget& log)
    : m_port(port),
      m_log(log),
      m_program(std::move(program)),
      m_target(std::move(target)),
      m_settings(std::move(settings)) {}

SendSession::~SendSession() { close(); }

Opened SendSession::open(int waitMs) {
  const QDeadlineTimer deadline(waitMs);
  for (;;) {
    Opened opened = m_target.byDevice ? m_port.openDevice(m_target.name, m_settings)
                                      : m_port.open(m_target.name, m_settings);
    if (opened) {
      m_openFailure.reset();
      return opened;
    }
    // Only a port in use is retried; with waitMs 0 the deadline has already expired, so one
    // attempt is made.
    const bool held = opened.failure().cause == PortFailure::Cause::InUse;
    if (!held || deadline.hasExpired() || m_port.interrupted()) {
      m_openFailure = opened.failure();
      return opened;
    }
    // With 20 ms left this sleeps 20, not 50, and one more attempt follows; the floor of 1 keeps
    // the loop from spinning.
    QThread::msleep(std::min<qint64>(50, std::max<qint64>(1, deadline.remainingTime())));
  }
}

host::Result<int, PortFailure> SendSession::check(const QString& frameText) {
  PortFailure failure;
  failure.portName = m_target.name;
  failure.byDevice = m_target.byDevice;
  failure.settings = m_settings;
  failure.conversion = protocol::TextToBytes(frameText);
  if (!failure.conversion.ok()) {
    failure.cause = PortFailure::Cause::ConversionFailed;
    failure.error = EINVAL;
  } else if (!failure.conversion.bytes.isEmpty()) {
    return int(failure.conversion.bytes.size());
  }
  log(frameText, 0, 0, failure);
  return host::Failed(std::move(failure));
}

Written SendSession::send(const QString& frameText) {
  if (m_openFailure) {
    PortFailure failure = *m_openFailure;
    const protocol::TextConversion conversion = protocol::TextToBytes(frameText);
    failure.due = conversion.ok() ? int(conversion.bytes.size()) : 0;
    log(frameText, 0, failure.due, failure);
    return host::Failed(std::move(failure));
  }
  Written written = m_port.write(frameText);
  if (written) {
    PortFailure where;
    where.device = m_port.device();
    log(frameText, written->sent, written->due, where);
  } else {
    const PortFailure& f = written.failure();
    log(frameText, f.sent, f.due, f);
  }
  return written;
}

void SendSession::close() { m_port.close(); }

void SendSession::log(const QString& frameText, int sent, int due, const PortFailure& failure) {
  const host::Result<void, QString> logged = LogSend(m_program, m_target.name, frameText, sent, due, failure,
                                                     m_log);
  // A line that was logged clears an earlier failure.
  m_logFailure = logged ? std::nullopt : std::optional<QString>(logged.failure());
}

}  // namespace serial
