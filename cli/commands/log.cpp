#include "cli/commands/Commands.h"

#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "cli/FrameOptions.h"
#include "serial/SendLog.h"

namespace cli {

int runLog(const QStringList& args, QTextStream& out) {
  Parser parser(QStringLiteral("log"),
                QStringLiteral("kalden log: print the send log, oldest line first. A line holds the local\n"
                               "time, the program, the port and its device, the frame text, the bytes\n"
                               "written of the bytes due, and the result (sent) or the cause."));
  const QCommandLineOption tail("tail", "Only the last n lines.", "n");
  parser->addOption(tail);
  if (!parser.parse(args, out))
    return ExitOk;
  int n = -1;
  if (parser->isSet(tail)) {
    const auto v = ParseNumber(parser->value(tail), 0, 100000000);
    if (!v)
      throw UsageError{QStringLiteral("invalid line count \"%1\"").arg(parser->value(tail)),
                       QStringLiteral("log")};
    n = *v;
  }
  for (const QString& line : serial::ReadSendLog(n))
    out << line << '\n';
  out.flush();
  return ExitOk;
}

}  // namespace cli
