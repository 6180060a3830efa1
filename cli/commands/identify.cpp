/*
 * Builds one frame for each requested address and hands them all to sendFrames in one call.
 * Without --restore a frame shows the address digit; with it, loggedFrame searches the send log
 * for the board's last frame, and a default frame takes its place when none is found. The log is
 * read once, before the loop over the addresses, so each board is restored from the same lines.
 */
#include "cli/commands/Commands.h"

#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "cli/FrameOptions.h"
#include "cli/IgnoredFileReport.h"
#include "cli/SendFrames.h"
#include "protocol/BoardFrame.h"
#include "serial/SendLog.h"
#include "serial/SerialPort.h"

namespace cli {
namespace {

// The last frame that went out whole to this board on this port, from any
// program but identify itself. A logged text for the board that is no board
// frame within the ranges (send --frame takes any bytes) is skipped, with a
// line that names it, and the line before it is looked at.
std::optional<BoardFrame> loggedFrame(const QStringList& log, const QString& portName, int digit,
                                      QTextStream& err) {
  // The log runs from oldest to newest, so walking it backwards makes the first match the latest
  // one.
  for (qsizetype i = log.size() - 1; i >= 0; --i) {
    const auto r = serial::ParseSendRecord(log[i]);
    // Without the test for identify, a restore would find the digit frames that identify itself
    // had just sent and repeat those.
    if (!r || r->portName != portName || r->program == QLatin1String("identify") ||
        r->result != QLatin1String("sent"))
      continue;
    const protocol::Decoded decoded = protocol::DecodeText(r->frameText);
    // The second byte is the address. The size is tested first, as a text may decode to fewer than
    // two bytes. The cast matters where char is signed: 0xD0 would read as -48 and match no
    // address.
    if (decoded.bytes.size() < 2 || quint8(decoded.bytes[1]) != protocol::AddressBase + digit)
      continue;  // another board's frame, or no frame at all
    if (decoded.frame)
      return decoded.frame;
    err << "kalden identify: " << protocol::AddressName(digit) << ": skipped the send log's line \"" << log[i]
        << "\": " << decoded.reasons().join(QStringLiteral("; ")) << Qt::endl;
  }
  return std::nullopt;
}

ExitCode runIdentify(const Command& command, const QStringList& args, QTextStream& out, QTextStream& err) {
  Parser parser(command);
  const QCommandLineOption port = PortOption();
  const QCommandLineOption addresses("addresses", "The boards, e.g. D0-D9 (the default), D3 or D1,D4-D6.", "list");
  const QCommandLineOption restore("restore", "Send each board its state from the send log instead.");
  parser.addOptions({port, addresses, restore});
  if (const std::optional<ExitCode> end = parser.parseOrEnd(args, out, err))
    return *end;
  const UsageResult<QString> required = RequiredPort(*parser, port, command.name);
  if (!required)
    return ReportUsage(required.failure(), err);
  const QString portName = *required;
  const auto digits = ParseAddresses(parser->isSet(addresses) ? parser->value(addresses)
                                                              : QStringLiteral("D0-D9"));
  if (!digits)
    return ReportUsage(InvalidValue(QStringLiteral("addresses"), parser->value(addresses),
                                    QStringLiteral("use D0-D9, D3 or D1,D4-D6"), command.name),
                       err);
  // Only --restore needs the log; otherwise an empty value stands in and nothing is read.
  const serial::SendLogLines read = parser->isSet(restore) ? serial::ReadSendLog() : serial::SendLogLines();
  IgnoredFileReport(err).tell(read.passedOver);
  const QStringList& log = read.lines;
  QStringList texts;
  for (const int d : *digits) {
    // For D3 the plain form gives 3 both as address and as number; BoardFrame{d} sets the address
    // alone and leaves the other fields at their defaults.
    if (parser->isSet(restore))
      texts << loggedFrame(log, portName, d, err).value_or(BoardFrame{d}).toText();
    else
      texts << BoardFrame{d, protocol::White, d, protocol::MaxBrightness}.toText();
  }
  // The 0 and true match send without --wait and --cause-only: no waiting for a busy port, and the
  // full messages.
  return sendFrames(command.name, Target{portName, false}, texts, 0, true, err);
}

}  // namespace

const Command IdentifyCommand{
    QStringLiteral("identify"),
    {{QStringLiteral("identify --port COMn [--addresses D0-D9] [--restore]"),
      QStringLiteral("every board shows its own address digit (or its logged state)")}},
    QStringLiteral("kalden identify: send every board its own address digit as its number (D0 shows 0, D1 shows "
                   "1, ...) in white at full brightness, to tell on site which board answers to which address. "
                   "--restore afterwards sends each board the last frame the send log has for it on that port, or "
                   "the defaults."),
    runIdentify};

}  // namespace cli
