/*
 * Turns the command line of kalden serve into Server::Options and hands them to the runner that
 * holds the port. Arguments are expanded first, then parsed, then checked one option at a time,
 * and the first refusal ends the command with a usage report. The runner is a function pointer
 * kept here and set from outside through SetRunner, so this code needs no link to the server
 * itself. It has to be installed before the command runs; --print-socket alone does without it.
 */
#include "cli/CommandLine.h"
#include "cli/MqttOptions.h"
#include "cli/Platform.h"
#include "cli/Serve.h"
#include "cli/ServePlatform.h"
#include "cli/ServeRunner.h"
#include "cli/commands/Commands.h"
#include "protocol/BoardFrame.h"

namespace serve {
namespace {

// Null until SetRunner is called, which runServe tests before it calls through it.
Runner runner = nullptr;

}  // namespace

void SetRunner(Runner r) { runner = r; }
Runner GetRunner() { return runner; }

}  // namespace serve

namespace cli {
namespace {

ExitCode runServe(const Command& command, const QStringList& args, QTextStream& out, QTextStream& err) {
  Parser parser(command);
  const QCommandLineOption port = PortOption();
  const QCommandLineOption socket(
      "socket", "The socket to listen at (default $XDG_RUNTIME_DIR/kalden/COMn.sock; --print-socket says where).",
      "path");
  const QCommandLineOption socketGroup(
      "socket-group", "Let the members of group (a name or a number) connect to the socket too.", "group");
  const QCommandLineOption printSocket("print-socket",
                                       "Print the socket that serve listens at with these options, and end.");
  const QCommandLineOption refresh("refresh", "Send every board's state again every n seconds.", "seconds");
  const QCommandLineOption address = AddressOption(QStringLiteral(
      "A board on this line (repeat it, or D0-D9, D1,D4-D6); updates for other boards are refused. Default: D0 to "
      "D9."));
  parser.addOptions({port, socket, socketGroup, printSocket, refresh, address});
  serve::mqtt::Options broker;
  broker.addTo(parser);
  // The parser is given the expanded list, not args, so a refusal here comes before any option is
  // looked at.
  const UsageResult<QStringList> expanded = serve::mqtt::ExpandArguments(args);
  if (!expanded)
    return ReportUsage(expanded.failure(), err);
  if (const std::optional<ExitCode> end = parser.parseOrEnd(*expanded, out, err))
    return *end;
  serve::Server::Options options;
  const UsageResult<QString> portName = RequiredPort(*parser, port, command.name);
  if (!portName)
    return ReportUsage(portName.failure(), err);
  options.portName = *portName;
  options.settings = kSettings;
  // Empty when --socket is not given, which SocketPath takes as a request for the default place.
  options.socketPath = parser->value(socket);
  options.socketGroup = parser->value(socketGroup);
  // The path a client connects to, made from the same options and
  // variables as serve's own, so that no client has to rebuild it from a
  // $XDG_RUNTIME_DIR that its shell may not have (su - unsets it).
  if (parser->isSet(printSocket)) {
    // For COM5 without --socket on Windows, SocketPath gives kalden-COM5 and ClientAddress makes
    // it \\.\pipe\kalden-COM5. This returns before --refresh, --address and the broker's settings
    // are checked, so wrong values there do not stop the answer.
    out << serve::ClientAddress(serve::SocketPath(options.portName, options.socketPath)) << Qt::endl;
    return ExitOk;
  }
  if (parser->isSet(refresh)) {
    const UsageResult<int> seconds = CheckNumber(parser->value(refresh), 1, 86400, QStringLiteral("refresh"),
                                                 command.name, QStringLiteral("seconds"));
    if (!seconds)
      return ReportUsage(seconds.failure(), err);
    // The upper bound of 86400 seconds gives 86,400,000 ms, well within an int; a much larger
    // bound could overflow here.
    options.refreshMs = *seconds * 1000;
  }
  // Each --address may name several boards, and their digits add up over the repeats. Without the
  // option the loop does not run and digits stays as Options made it.
  for (const QString& value : parser->values(address)) {
    const auto digits = ParseAddresses(value);
    if (!digits)
      return ReportUsage(UsageError{protocol::AddressRefusal(value), command.name}, err);
    options.digits += *digits;
  }
  const UsageResult<std::optional<serve::mqtt::Settings>> mqtt = serve::mqtt::ReadSettings(*parser, broker,
                                                                                           options.portName);
  // Read, the password leaves the environment, where anyone who may look
  // into this process (/proc/PID/environ) would find it for as long as
  // serve runs.
  ForgetEnvironmentVariable(serve::mqtt::PasswordVariable);
  if (!mqtt)
    return ReportUsage(mqtt.failure(), err);
  // Two levels: a failure was reported above, while a success may still hold an empty optional,
  // which means no broker is joined.
  options.mqtt = *mqtt;
  if (options.mqtt) {
    for (const QString& warning : options.mqtt->warnings)
      err << "kalden serve: warning: " << warning << Qt::endl;
  }
  // Tested last, so that mistakes on the command line are reported the same with or without a
  // runner.
  if (!serve::GetRunner()) {
    err << "kalden serve: this build cannot hold a socket" << Qt::endl;
    return ExitFailed;
  }
  return serve::GetRunner()(options, out, err);
}

}  // namespace

// The extern declaration in Commands.h gives this const external linkage; without that include it
// would be local to this file.
const Command ServeCommand{
    QStringLiteral("serve"),
    {{QStringLiteral("serve --port COMn [--socket PATH] [--refresh SECONDS] [--address Dn ...] [--config FILE]\n"
                     "      [--mqtt URL [--site NAME] [--mqtt-user NAME --mqtt-password-file FILE] "
                     "[--discovery]]"),
      QStringLiteral("hold the port and take updates from a counting system")}},
    QStringLiteral("kalden serve: hold the port open at 2400,n,8,1 and take board updates, one a line, from "
                   "standard input and from a local socket:\n"
                   "  D3 places=120                       fields left out keep their last values\n"
                   "  D3 places=120 colour=red brightness=200\n"
                   "  frame FF D3 02 00 78 00 FA FD\n"
                   "Each update is answered with one line: ok D3 [FRAME] or error REASON.\n"
                   "Ends on Ctrl+C, SIGTERM or SIGHUP, releasing the port."),
    runServe};

}  // namespace cli
