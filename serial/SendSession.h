// One send, the same for the window, kalden send, kalden identify and the
// writer of kalden serve: open the port (waiting, when asked, while another
// program holds it), write each frame, log each frame, close. Every frame
// handed to a session gets its line in the send log, whether it went out,
// did not convert, or met a port that could not be opened.
#pragma once

#include <QString>
#include <optional>

#include "host/Result.h"
#include "serial/SendLog.h"
#include "serial/SerialPort.h"

namespace serial {

// What a send opens: a port name ("COM5"), or a device path that stands in
// for one.
struct PortTarget {
  QString name;
  bool byDevice = false;
};

class SendSession {
 public:
  // program names the sender in the log ("window", "send", "identify",
  // "serve"); port and log stay the caller's.
  SendSession(Port& port, QString program, PortTarget target, QString settings,
              SendLogTarget& log = ProcessSendLog());
  ~SendSession();  // closes the port
  SendSession(const SendSession&) = delete;
  SendSession& operator=(const SendSession&) = delete;

  // Opens the target. While another program holds it and waitMs has not
  // run out, tries again every 50 ms, unless the port's interruption asks
  // to stop; the failure is that of the last attempt.
  Opened open(int waitMs = 0);

  // The bytes frameText converts to, checked before anything is opened; a
  // text that does not convert, or converts to nothing, is logged with
  // nothing sent.
  host::Result<int, PortFailure> check(const QString& frameText);

  // Writes one frame to the open port and logs it. After an open that
  // failed, nothing is written and the frame is logged with that failure.
  Written send(const QString& frameText);

  void close();

  // The port map files the last open passed over, whatever its outcome:
  // the caller tells of them.
  const host::IgnoredFiles& passedOver() const { return m_port.passedOver(); }

  // Why the send log could not take the last frame logged, if it could
  // not ("cannot write the send log PATH: WHY"); the frame went its way
  // regardless, and the caller tells of it.
  const std::optional<QString>& logFailure() const { return m_logFailure; }

  Port& port() { return m_port; }
  const PortTarget& target() const { return m_target; }

 private:
  void log(const QString& frameText, int sent, int due, const PortFailure& failure);

  Port& m_port;
  SendLogTarget& m_log;
  const QString m_program;
  const PortTarget m_target;
  const QString m_settings;
  // The failure of the last open, while the port is not open.
  std::optional<PortFailure> m_openFailure;
  std::optional<QString> m_logFailure;
};

}  // namespace serial
