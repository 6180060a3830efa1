#include "cli/commands/Commands.h"

#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "cli/FrameOptions.h"

namespace cli {

int runFrame(const QStringList& args, QTextStream& out) {
  Parser parser(QStringLiteral("frame"), QStringLiteral("kalden frame: print the frame text for the fields."));
  FieldOptions fields;
  fields.addTo(*parser);
  if (!parser.parse(args, out))
    return ExitOk;
  out << fields.read(*parser, QStringLiteral("frame")).toText() << Qt::endl;
  return ExitOk;
}

}  // namespace cli
