#include "cli/CommandLine.h"
#include "cli/FrameOptions.h"
#include "cli/commands/Commands.h"

namespace cli {
namespace {

ExitCode runFrame(const Command& command, const QStringList& args, QTextStream& out, QTextStream&) {
  Parser parser(command);
  FieldOptions fields;
  fields.addTo(parser);
  if (!parser.parse(args, out))
    return ExitOk;
  out << fields.read(*parser, command.name).toText() << Qt::endl;
  return ExitOk;
}

}  // namespace

const Command FrameCommand{
    QStringLiteral("frame"),
    {{QStringLiteral("frame [fields]"), QStringLiteral("print the frame text for the fields")}},
    QStringLiteral("kalden frame: print the frame text for the fields."),
    runFrame};

}  // namespace cli
