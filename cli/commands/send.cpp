/*
 * Sends one or more frames to a port or device through a single call of sendFrames. The frames are
 * either the --frame texts, passed on as typed, or texts composed from the field options, one for
 * each board. The usage checks here all come before that call, so a bad option ends the command
 * with nothing sent.
 */
#include "cli/CommandLine.h"
#include "cli/FrameOptions.h"
#include "cli/SendFrames.h"
#include "cli/commands/Commands.h"

namespace cli {
namespace {

// --wait: whole or fractional seconds, at most a day.
UsageResult<int> waitOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                            const QString& command) {
  // No --wait means 0 ms, a single try without waiting.
  if (!parser.isSet(option))
    return 0;
  bool ok = false;
  const double seconds = parser.value(option).toDouble(&ok);
  if (!ok || !(seconds >= 0 && seconds <= 86400))
    return host::Failed(InvalidValue(QStringLiteral("wait"), parser.value(option),
                                     QStringLiteral("use 0 to 86400 seconds"), command));
  // 0.5 becomes 500, and a fraction of a millisecond is cut off. The day's limit gives 86400000,
  // which still fits an int.
  return int(seconds * 1000);
}

ExitCode runSend(const Command& command, const QStringList& args, QTextStream& out, QTextStream& err) {
  Parser parser(command);
  const QCommandLineOption port = PortOption();
  const QCommandLineOption device = DeviceOption(QStringLiteral(
      "A device path in place of a port name, for a one-off send (/dev/pts/4, a /dev/serial/by-id/ link)."));
  const QCommandLineOption frameText("frame", "The frame text, e.g. \"FF D0 02 00 32 00 FA FD\".", "text");
  const QCommandLineOption wait(
      "wait", "When another program holds the port, try again until it is free or this many seconds have passed.",
      "seconds");
  const QCommandLineOption causeOnly("cause-only",
                                     "On failure print only the cause, in English, without the window's messages "
                                     "(for the log of a counting system).");
  FieldOptions fields;
  parser.addOptions({port, device, frameText, wait, causeOnly});
  fields.addTo(parser);
  if (const std::optional<ExitCode> end = parser.parseOrEnd(args, out, err))
    return *end;
  const UsageResult<Target> target = ReadTarget(*parser, port, device, command.name);
  if (!target)
    return ReportUsage(target.failure(), err);
  // The two forms are not mixed, since the field options are not looked at once a --frame is
  // given.
  if (parser->isSet(frameText) && fields.anySet(*parser))
    return ReportUsage(UsageError{QStringLiteral("give either --frame or field options, not both"), command.name},
                       err);
  const UsageResult<int> waitMs = waitOption(*parser, wait, command.name);
  if (!waitMs)
    return ReportUsage(waitMs.failure(), err);

  // values() returns each --frame in the order given; an empty list means that the field options
  // describe the frames.
  QStringList texts = parser->values(frameText);
  if (texts.isEmpty()) {
    const UsageResult<QList<BoardFrame>> boards = fields.readGroups(*parser, command.name);
    if (!boards)
      return ReportUsage(boards.failure(), err);
    // --address D0 --places 12 --address D3 --places 40 arrives as two boards and leaves as two
    // texts, in that order.
    for (const BoardFrame& board : *boards)
      texts << board.toText();
  }
  return sendFrames(command.name, *target, texts, *waitMs, !parser->isSet(causeOnly), err);
}

}  // namespace

// Commands.h declares this constant extern, and including it here matters: a const at namespace
// scope is otherwise local to its file, and the list in Commands() would not link.
const Command SendCommand{
    QStringLiteral("send"),
    {{QStringLiteral("send (--port COMn | --device PATH) [--wait SECONDS] [--cause-only]\n"
                     "(--frame TEXT ... | fields ...)"),
      QStringLiteral("send frames at 2400,n,8,1, back to back in one open")}},
    QStringLiteral("kalden send: open the port at 2400,n,8,1, write the frames back to back, close the port. A "
                   "frame is --frame TEXT exactly as the window sends its frame box (repeat it for several), or "
                   "composed from the field options; each --address starts the next board: --address D0 --places "
                   "12 --address D3 --places 40."),
    runSend};

}  // namespace cli
