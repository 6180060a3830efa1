#include <QCoreApplication>

#include "cli/Board.h"
#include "cli/CommandLine.h"
#include "cli/commands/Commands.h"
#include "protocol/BoardFrame.h"
#include "serial/SerialPort.h"

namespace cli {
namespace {

ExitCode runBoard(const Command& command, const QStringList& args, QTextStream& out, QTextStream& err) {
  Parser parser(command);
  const QCommandLineOption port = PortOption(QStringLiteral("Listen on this port (COM1, COM2, ...)."));
  const QCommandLineOption device = DeviceOption(
      QStringLiteral("Listen on this device path in place of a port name."));
  const QCommandLineOption pty("pty", "Listen on a new pseudo-terminal.");
  const QCommandLineOption address = AddressOption(
      QStringLiteral("Answer only to this address, as a board on a shared line."));
  const QCommandLineOption window("window", "Also show the board faces in a window.");
  parser.addOptions({port, device, pty, address, window});
  if (const std::optional<ExitCode> end = parser.parseOrEnd(args, out, err))
    return *end;
  // Each isSet counts as 0 or 1, so --port together with --pty makes 2 and none of them makes 0;
  // both are refused.
  if (int(parser->isSet(port)) + int(parser->isSet(device)) + int(parser->isSet(pty)) != 1)
    return ReportUsage(
        UsageError{QStringLiteral("board needs one of --port COMn, --device PATH or --pty"), command.name}, err);
  board::Board::Options options;
  options.port = parser->value(port);
  const UsageResult<std::optional<QString>> path = DevicePath(*parser, device, command.name);
  if (!path)
    return ReportUsage(path.failure(), err);
  options.device = path->value_or(QString());
  options.pty = parser->isSet(pty);
  if (parser->isSet(address)) {
    const UsageResult<int> digit = CheckAddress(parser->value(address), command.name);
    if (!digit)
      return ReportUsage(digit.failure(), err);
    options.address = protocol::AddressBase + *digit;
  }
  // Checked before the board starts, so that the call of the factory further down needs no check
  // of its own.
  if (parser->isSet(window) && !board::GetWindowFactory())
    return ReportUsage(UsageError{QStringLiteral("this build cannot show the board window"), command.name}, err);
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    err << "kalden board: no application object" << Qt::endl;
    return ExitPortFailed;
  }

  board::Board board(out, err);
  const ExitCode status = board.start(options);
  if (status != ExitOk)
    return status;
  ExitCode result = ExitOk;
  bool done = false;
  // done is kept beside the exit code because exit() has no effect before exec() runs: if finished
  // comes while the window is being made, the loop must not be entered at all, or it would wait
  // for an exit already spent.
  QObject::connect(&board, &board::Board::finished, app, [&](int code) {
    result = ExitCode(code);
    done = true;
    QCoreApplication::exit(code);
  });
  if (parser->isSet(window))
    board::GetWindowFactory()(board);
  if (!done)
    app->exec();
  return result;
}

}  // namespace

const Command BoardCommand{
    QStringLiteral("board"),
    {{QStringLiteral("board (--port COMn | --device PATH | --pty) [--address Dn] [--window]"),
      QStringLiteral("stand in for a board and print what it receives")}},
    QStringLiteral("kalden board: stand in for a board. Reads 2400,n,8,1, prints one line per frame (or why the "
                   "bytes are not one), and ends on Ctrl+C or when the line goes away. With --pty it prints the "
                   "device of its pseudo-terminal first: map a COM name to it in [Ports] and send to that name."),
    runBoard};

}  // namespace cli
