/*
 * Prints the send log, whole or only its last lines. ReadSendLog applies the limit itself, and
 * what it passed over is reported on the error stream before the first line is printed.
 */
#include "cli/commands/Commands.h"

#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "cli/FrameOptions.h"
#include "cli/IgnoredFileReport.h"
#include "serial/SendLog.h"

namespace cli {
namespace {

ExitCode runLog(const Command& command, const QStringList& args, QTextStream& out, QTextStream& err) {
  Parser parser(command);
  const QCommandLineOption tail("tail", "Only the last n lines.", "n");
  parser.addOption(tail);
  if (const std::optional<ExitCode> end = parser.parseOrEnd(args, out, err))
    return *end;
  // -1 lies outside the range --tail accepts (0 to 100000000), so no limit stays distinct from
  // --tail 0.
  int n = -1;
  if (parser->isSet(tail)) {
    const auto v = ParseNumber(parser->value(tail), 0, 100000000);
    if (!v)
      return ReportUsage(InvalidValue(QStringLiteral("line count"), parser->value(tail), QString(), command.name),
                         err);
    n = *v;
  }
  const serial::SendLogLines log = serial::ReadSendLog(n);
  IgnoredFileReport(err).tell(log.passedOver);
  // A plain '\n' does not flush, unlike Qt::endl, so a long log is not flushed line by line; the
  // one flush after the loop is enough.
  for (const QString& line : log.lines)
    out << line << '\n';
  out.flush();
  return ExitOk;
}

}  // namespace

const Command LogCommand{
    QStringLiteral("log"),
    {{QStringLiteral("log [--tail N]"), QStringLiteral("print the send log")}},
    QStringLiteral("kalden log: print the send log, oldest line first. A line holds the local "
                   "time, the program, the port and its device, the frame text, the bytes "
                   "written of the bytes due, and the result (sent) or the cause."),
    runLog};

}  // namespace cli
