/*
 * Turns the field options into one frame and prints its text, with no port opened. FieldOptions
 * has to add its options before the parser runs, since read() takes the values from it; a bad
 * value ends in a usage report.
 */
#include "cli/CommandLine.h"
#include "cli/FrameOptions.h"
#include "cli/commands/Commands.h"

namespace cli {
namespace {

ExitCode runFrame(const Command& command, const QStringList& args, QTextStream& out, QTextStream& err) {
  Parser parser(command);
  FieldOptions fields;
  fields.addTo(parser);
  if (const std::optional<ExitCode> end = parser.parseOrEnd(args, out, err))
    return *end;
  const UsageResult<BoardFrame> frame = fields.read(*parser, command.name);
  if (!frame)
    return ReportUsage(frame.failure(), err);
  out << frame->toText() << Qt::endl;
  return ExitOk;
}

}  // namespace

const Command FrameCommand{
    QStringLiteral("frame"),
    {{QStringLiteral("frame [fields]"), QStringLiteral("print the frame text for the fields")}},
    QStringLiteral("kalden frame: print the frame text for the fields."),
    runFrame};

}  // namespace cli
