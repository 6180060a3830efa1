#include "cli/SendFrames.h"

#include <optional>

#include "cli/IgnoredFileReport.h"
#include "cli/PortReport.h"
#include "host/TerminationSignals.h"
#include "serial/SendSession.h"

namespace cli {

ExitCode sendFrames(const QString& program, const Target& target, const QStringList& texts, int waitMs,
                    bool windowMessages, QTextStream& err) {
  serial::Port port;
  serial::SendSession session(port, program, target, kSettings);
  const auto which = [&](qsizetype i) {
    return texts.size() > 1 ? QStringLiteral("frame %1: ").arg(i + 1) : QString();
  };
  // The window's box for a frame that did not go out whole, word for word.
  const auto notSent = [&](const serial::PortFailure& failure) {
    if (windowMessages) {
      for (const serial::PortMessage& message : serial::FailureMessages(failure, port.backend()))
        err << message.text << Qt::endl;
    }
  };
  // The send log is told of once, at its first failure: the frames go on.
  bool logFailureTold = false;
  const auto tellLogFailure = [&] {
    if (session.logFailure() && !logFailureTold) {
      logFailureTold = true;
      PrintSendLogFailure(*session.logFailure(), err);
    }
  };
  for (qsizetype i = 0; i < texts.size(); ++i) {
    const auto due = session.check(texts[i]);
    tellLogFailure();
    if (due)
      continue;
    notSent(due.failure());
    if (due.failure().cause == serial::PortFailure::Cause::ConversionFailed)
      err << "kalden: " << which(i)
          << "the frame text cannot be converted: " << serial::DescribeConversion(due.failure().conversion)
          << Qt::endl;
    else
      err << "kalden: " << which(i) << "the frame text is empty: nothing to send" << Qt::endl;
    return ExitNotSent;
  }

  // Ctrl+C, SIGTERM or SIGHUP while the port is ours (a send may take
  // 2.4 s): the write stops, the port is released (queued output
  // discarded, our TIOCEXCL cleared, the flock dropped), and the program
  // ends with the status a shell expects of that signal.
  host::TerminationSignals requests;
  const auto signalled = [&requests] { return requests.firstSignal() != 0; };
  port.setInterruption(signalled);
  // The status a shell gives a program that a signal ended: 128 + n.
  const auto endedBySignal = [&]() -> std::optional<ExitCode> {
    const int n = requests.firstSignal();
    if (n == 0)
      return std::nullopt;
    err << "kalden: ended by " << host::TerminationSignals::name(n) << "; the port was released" << Qt::endl;
    return SignalledExit(n);
  };

  const serial::Opened opened = session.open(waitMs);
  // The port map files the open went on without, whatever came of it.
  IgnoredFileReport(err).tell(session.passedOver());
  if (!opened) {
    PrintPortFailure(opened.failure(), port.backend(), windowMessages ? Boxes::All : Boxes::None, err);
    for (const QString& text : texts) {
      (void)session.send(text);  // logged, with nothing sent
      tellLogFailure();
    }
    if (const std::optional<ExitCode> code = endedBySignal())
      return *code;
    return ExitPortFailed;
  }
  ExitCode status = ExitOk;
  for (qsizetype i = 0; i < texts.size() && !signalled(); ++i) {
    const serial::Written written = session.send(texts[i]);
    tellLogFailure();
    if (written)
      continue;
    const serial::PortFailure& failure = written.failure();
    notSent(failure);
    const QString cause = serial::DescribeCause(failure, port.backend());
    err << "kalden: " << which(i) << "only " << failure.sent << " of " << failure.due << " bytes were sent"
        << (cause.isEmpty() ? QString() : QStringLiteral(": ") + cause) << Qt::endl;
    status = ExitNotSent;
  }
  session.close();
  if (const std::optional<ExitCode> code = endedBySignal())
    return *code;
  return status;
}

}  // namespace cli
