#include "cli/commands/Commands.h"

#include <QCoreApplication>

#include "cli/Board.h"
#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "cli/FrameOptions.h"
#include "protocol/BoardFrame.h"
#include "serial/SerialPort.h"

namespace cli {

int runBoard(const QStringList& args, QTextStream& out, QTextStream& err) {
  Parser parser(QStringLiteral("board"),
                QStringLiteral("kalden board: stand in for a board. Reads 2400,n,8,1, prints one line per\n"
                               "frame (or why the bytes are not one), and ends on Ctrl+C or when the line\n"
                               "goes away. With --pty it prints the device of its pseudo-terminal first:\n"
                               "map a COM name to it in [Ports] and send to that name."));
  const QCommandLineOption port("port", "Listen on this port (COM1, COM2, ...).", "COMn");
  const QCommandLineOption device("device", "Listen on this device path in place of a port name.", "path");
  const QCommandLineOption pty("pty", "Listen on a new pseudo-terminal.");
  const QCommandLineOption address("address", "Answer only to this address, as a board on a shared line.", "Dn");
  const QCommandLineOption window("window", "Also show the board faces in a window.");
  parser->addOptions({port, device, pty, address, window});
  if (!parser.parse(args, out))
    return ExitOk;
  if (int(parser->isSet(port)) + int(parser->isSet(device)) + int(parser->isSet(pty)) != 1)
    throw UsageError{QStringLiteral("board needs one of --port COMn, --device PATH or --pty"),
                     QStringLiteral("board")};
  if (parser->isSet(device) && parser->value(device).isEmpty())
    throw UsageError{QStringLiteral("--device needs a path"), QStringLiteral("board")};
  board::Board::Options options;
  options.port = parser->value(port);
  options.device = parser->value(device);
  options.pty = parser->isSet(pty);
  if (parser->isSet(address)) {
    const auto a = protocol::ParseAddress(parser->value(address));
    if (!a)
      throw UsageError{protocol::AddressRefusal(parser->value(address)), QStringLiteral("board")};
    options.address = protocol::AddressBase + *a;
  }
  if (parser->isSet(window) && !board::GetWindowFactory())
    throw UsageError{QStringLiteral("this build cannot show the board window"), QStringLiteral("board")};
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    err << "kalden board: no application object" << Qt::endl;
    return ExitPortFailed;
  }

  board::Board board(out, err);
  const int status = board.start(options);
  if (status != 0)
    return status;
  int result = ExitOk;
  bool done = false;
  QObject::connect(&board, &board::Board::finished, app, [&](int code) {
    result = code;
    done = true;
    QCoreApplication::exit(code);
  });
  if (parser->isSet(window))
    board::GetWindowFactory()(board);
  if (!done)
    app->exec();
  return result;
}

}  // namespace cli
