#include "cli/SendFrames.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QThread>
#include <functional>

#include "cli/Cli.h"
#include "host/MsgBox.h"
#include "host/TerminationSignals.h"
#include "serial/SendLog.h"
#include "serial/SerialPort.h"

namespace cli {
namespace {

QString conversionProblem(const serial::FrameConversion& c) {
  if (c.failure == serial::FrameConversion::Failure::Overflow)
    return QStringLiteral("the frame text gives more than 255 bytes");
  return QStringLiteral("piece \"%1\" at offset %2 is not upper-case hexadecimal")
      .arg(c.failedPiece)
      .arg(c.failedAt);
}

// Keeps the message boxes of failed attempts while a send waits for a port
// that another program holds: only the last attempt's are shown.
class CapturingSink {
 public:
  CapturingSink()
      : m_previous(
            host::SetMessageSink([this](const QString& text, int, const QString&) { m_messages << text; })) {}
  ~CapturingSink() { host::SetMessageSink(std::move(m_previous)); }
  QStringList take() { return std::exchange(m_messages, {}); }

 private:
  QStringList m_messages;
  host::MessageSink m_previous;
};

// Opens the port; while another program holds it and waitMs has not run
// out, tries again. Messages go to err for the attempt that counts.
bool openWaiting(const Target& target, int waitMs, bool windowMessages, const std::function<bool()>& stop,
                 QTextStream& err) {
  const QDeadlineTimer deadline(waitMs);
  CapturingSink sink;
  for (;;) {
    if (target.open())
      return true;
    const bool held = serial::LastPortFailure().cause == serial::PortFailure::Cause::InUse;
    if (!held || deadline.hasExpired() || stop()) {
      // Both boxes the window shows for it, in the window's words.
      if (windowMessages) {
        for (const QString& message : sink.take())
          err << message << Qt::endl;
        err << target.name << QStringLiteral(" Порт не доступен") << Qt::endl;
      }
      return false;
    }
    sink.take();
    QThread::msleep(std::min<qint64>(50, std::max<qint64>(1, deadline.remainingTime())));
  }
}

}  // namespace

int sendFrames(const QString& program, const Target& target, const QStringList& texts, int waitMs,
               bool windowMessages, QTextStream& err) {
  const QString& portName = target.name;
  // The window's box for a frame that did not go out whole, word for word.
  auto notSent = [&] {
    if (windowMessages)
      err << portName << QStringLiteral(" Данные не отправлены") << Qt::endl;
  };
  QList<int> due;
  for (qsizetype i = 0; i < texts.size(); ++i) {
    const QString which = texts.size() > 1 ? QStringLiteral("frame %1: ").arg(i + 1) : QString();
    serial::PortBufferArray scratch{};
    const serial::FrameConversion conversion = serial::ConvertFrameText(texts[i], scratch);
    if (!conversion.ok()) {
      notSent();
      err << "kalden: " << which << "the frame text cannot be converted: " << conversionProblem(conversion)
          << Qt::endl;
      return ExitNotSent;
    }
    if (conversion.count == 0) {
      notSent();
      err << "kalden: " << which << "the frame text is empty: nothing to send" << Qt::endl;
      return ExitNotSent;
    }
    due << conversion.count;
  }

  // Ctrl+C, SIGTERM or SIGHUP while the port is ours (a send may take
  // 2.4 s): the write stops, the port is released (queued output
  // discarded, our TIOCEXCL cleared, the flock dropped), and the program
  // ends with the status a shell expects of that signal.
  host::TerminationSignals requests;
  const auto signalled = [&requests] { return requests.firstSignal() != 0; };
  serial::ModulePort().setInterruption(signalled);
  const auto noInterruption = qScopeGuard([] { serial::ModulePort().setInterruption({}); });
  const auto endedBySignal = [&]() -> int {
    const int n = requests.firstSignal();
    if (n == 0)
      return 0;
    err << "kalden: ended by " << host::TerminationSignals::name(n) << "; the port was released" << Qt::endl;
    return 128 + n;
  };

  if (!openWaiting(target, waitMs, windowMessages, signalled, err)) {
    const QString cause = serial::DescribeCause(serial::LastPortFailure());
    if (!cause.isEmpty())
      err << "kalden: " << cause << Qt::endl;
    for (qsizetype i = 0; i < texts.size(); ++i)
      serial::LogSend(program, portName, texts[i], 0, due[i]);
    if (const int code = endedBySignal())
      return code;
    return ExitPortFailed;
  }
  int status = ExitOk;
  for (qsizetype i = 0; i < texts.size() && !signalled(); ++i) {
    const int written = serial::WriteFrame(texts[i]).sent;
    const serial::PortFailure failure = serial::LastPortFailure();
    serial::LogSend(program, portName, texts[i], written, due[i]);
    if (written != due[i]) {
      const QString which = texts.size() > 1 ? QStringLiteral("frame %1: ").arg(i + 1) : QString();
      notSent();
      const QString cause = serial::DescribeCause(failure);
      err << "kalden: " << which << "only " << written << " of " << due[i] << " bytes were sent"
          << (cause.isEmpty() ? QString() : QStringLiteral(": ") + cause) << Qt::endl;
      status = ExitNotSent;
    }
  }
  serial::ClosePort();
  if (const int code = endedBySignal())
    return code;
  return status;
}

}  // namespace cli
