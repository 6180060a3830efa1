/*
 * Writes failures as text lines to the caller's stream, each flushed at once by Qt::endl; the
 * wording comes from the serial functions.
 */
#include "PortReport.h"

#include "serial/SendLog.h"

namespace cli {

void PrintPortFailure(const serial::PortFailure& failure, const serial::Backend& backend, Boxes boxes,
                      QTextStream& err) {
  // Boxes::None lets no message through, but the cause below is printed whatever boxes says,
  // unless it is empty.
  for (const serial::PortMessage& message : serial::FailureMessages(failure, backend)) {
    if (boxes == Boxes::All ||
        (boxes == Boxes::OpenPort && message.shownBy == serial::PortMessage::ShownBy::OpenPort))
      err << message.text << Qt::endl;
  }
  const QString cause = serial::DescribeCause(failure, backend);
  if (!cause.isEmpty())
    err << "kalden: " << cause << Qt::endl;
}

void PrintSendLogFailure(const QString& why, QTextStream& err) {
  err << serial::SendLogFailureLine(QStringLiteral("kalden"), why) << Qt::endl;
}

}  // namespace cli
