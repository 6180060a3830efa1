/*
 * Carries one press of the send action over two shared objects: a port that lives as long as the
 * program, and a session that OpenPort makes and ClosePort drops. The calls go OpenPort,
 * SendFrame, ClosePort. Failures come back as values, and ShowMessages turns them into boxes.
 */
#include "WindowPort.h"

#include <optional>

#include "app/CauseText.h"
#include "host/MsgBox.h"

namespace app {
namespace {

// The session of the press under way, from OpenPort to ClosePort.
std::optional<serial::SendSession>& session() {
  static std::optional<serial::SendSession> current;
  return current;
}

}  // namespace

serial::Port& WindowPort() {
  static serial::Port port;
  return port;
}

bool OpenPort(const QString& portName, const QString& settings) {
  // The previous session ends before a new one is made on the same port.
  session().reset();
  session().emplace(WindowPort(), QStringLiteral("window"), serial::PortTarget{portName, false}, settings);
  const serial::Opened opened = session()->open();
  // The session stays after a failed open, so SendFrame can still hand it the frame.
  if (!opened)
    ShowMessages(opened.failure(), serial::PortMessage::ShownBy::OpenPort);
  return opened.ok();
}

serial::Written SendFrame(const QString& frameText) {
  if (!session())
    return WindowPort().write(frameText);
  return session()->send(frameText);
}

std::optional<QString> SendLogFailure() { return session() ? session()->logFailure() : std::nullopt; }

qint16 WritePort(const QString& frameText) {
  const serial::Written written = SendFrame(frameText);
  // A failed write may have sent part of the frame, so its count is returned too.
  return qint16(written ? written->sent : written.failure().sent);
}

QString ReadPort() { return WindowPort().read(); }

void FlushPort() { WindowPort().flush(); }

const serial::PortBufferArray& PortBuffer() { return WindowPort().buffer(); }

void ClosePort() {
  session().reset();
  WindowPort().close();
}

void ShowMessages(const serial::PortFailure& failure, serial::PortMessage::ShownBy shownBy) {
  for (const serial::PortMessage& m : serial::FailureMessages(failure, WindowPort().backend())) {
    if (m.shownBy == shownBy)
      // The window's operators read Russian: the same cause in their words.
      host::MsgBox(m.text, m.exclamation ? host::vbExclamation : host::vbOKOnly,
                   m.details.isEmpty() ? m.details : CauseText(failure, WindowPort().backend()));
  }
}

}  // namespace app
