#include "cli/commands/Commands.h"

#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "cli/FrameOptions.h"
#include "cli/SendFrames.h"

namespace cli {
namespace {

// --wait: whole or fractional seconds, at most a day.
int waitOption(const QCommandLineParser& parser, const QCommandLineOption& option, const QString& command) {
  if (!parser.isSet(option))
    return 0;
  bool ok = false;
  const double seconds = parser.value(option).toDouble(&ok);
  if (!ok || !(seconds >= 0 && seconds <= 86400))
    throw UsageError{QStringLiteral("invalid wait \"%1\": use 0 to 86400 seconds").arg(parser.value(option)),
                     command};
  return int(seconds * 1000);
}

}  // namespace

int runSend(const QStringList& args, QTextStream& out, QTextStream& err) {
  Parser parser(QStringLiteral("send"),
                QStringLiteral("kalden send: open the port at 2400,n,8,1, write the frames back to back, close\n"
                               "the port. A frame is --frame TEXT exactly as the window sends its frame box\n"
                               "(repeat it for several), or composed from the field options; each --address\n"
                               "starts the next board: --address D0 --places 12 --address D3 --places 40."));
  const QCommandLineOption port("port", "The port: COM1, COM2, ...", "COMn");
  const QCommandLineOption device("device",
                                  "A device path in place of a port name, for a one-off send "
                                  "(/dev/pts/4, a /dev/serial/by-id/ link).",
                                  "path");
  const QCommandLineOption frameText("frame", "The frame text, e.g. \"FF D0 02 00 32 00 FA FD\".", "text");
  const QCommandLineOption wait("wait",
                                "When another program holds the port, try again until it is free or\n"
                                "this many seconds have passed.",
                                "seconds");
  const QCommandLineOption causeOnly("cause-only",
                                     "On failure print only the cause, in English, without the\n"
                                     "window's messages (for the log of a counting system).");
  FieldOptions fields;
  parser->addOptions({port, device, frameText, wait, causeOnly});
  fields.addTo(*parser);
  if (!parser.parse(args, out))
    return ExitOk;
  const Target target = targetOption(*parser, port, device, QStringLiteral("send"));
  if (parser->isSet(frameText) && fields.anySet(*parser))
    throw UsageError{QStringLiteral("give either --frame or field options, not both"), QStringLiteral("send")};
  const int waitMs = waitOption(*parser, wait, QStringLiteral("send"));

  QStringList texts = parser->values(frameText);
  if (texts.isEmpty()) {
    for (const BoardFrame& board : fields.readGroups(*parser, QStringLiteral("send")))
      texts << board.toText();
  }
  return sendFrames(QStringLiteral("send"), target, texts, waitMs, !parser->isSet(causeOnly), err);
}

}  // namespace cli
