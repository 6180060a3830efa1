#include "cli/commands/Commands.h"

#include <QCoreApplication>
#include <memory>

#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "cli/FrameOptions.h"
#include "cli/Serve.h"
#include "cli/PortReport.h"
#include "protocol/BoardFrame.h"
#include "serial/SerialPort.h"

namespace cli {

int runServe(const QStringList& args, QTextStream& out, QTextStream& err) {
  Parser parser(QStringLiteral("serve"),
                QStringLiteral("kalden serve: hold the port open at 2400,n,8,1 and take board updates, one a\n"
                               "line, from standard input and from a local socket:\n"
                               "  D3 places=120                       fields left out keep their last values\n"
                               "  D3 places=120 colour=red brightness=200\n"
                               "  frame FF D3 02 00 78 00 FA FD\n"
                               "Each update is answered with one line: ok D3 [FRAME] or error REASON.\n"
                               "Ends on Ctrl+C, SIGTERM or SIGHUP, releasing the port."));
  const QCommandLineOption port("port", "The port: COM1, COM2, ...", "COMn");
  const QCommandLineOption socket("socket",
                                  "The socket to listen at (default\n$XDG_RUNTIME_DIR/kalden/COMn.sock).", "path");
  const QCommandLineOption refresh("refresh", "Send every board's state again every n seconds.", "seconds");
  const QCommandLineOption address("address",
                                   "A board on this line (repeat it, or D0-D9, D1,D4-D6); updates\n"
                                   "for other boards are refused. Default: D0 to D9.",
                                   "Dn");
  parser->addOptions({port, socket, refresh, address});
  if (!parser.parse(args, out))
    return ExitOk;
  if (!parser->isSet(port))
    throw UsageError{QStringLiteral("serve needs --port COMn"), QStringLiteral("serve")};
  serve::Server::Options options;
  options.portName = parser->value(port);
  options.settings = kSettings;
  options.socketPath = parser->value(socket);
  if (parser->isSet(refresh)) {
    const auto seconds = ParseNumber(parser->value(refresh), 1, 86400);
    if (!seconds)
      throw UsageError{
          QStringLiteral("invalid refresh \"%1\": use 1 to 86400 seconds").arg(parser->value(refresh)),
          QStringLiteral("serve")};
    options.refreshMs = *seconds * 1000;
  }
  for (const QString& value : parser->values(address)) {
    const auto digits = parseAddresses(value);
    if (!digits)
      throw UsageError{protocol::AddressRefusal(value), QStringLiteral("serve")};
    options.digits += *digits;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    err << "kalden serve: no application object" << Qt::endl;
    return ExitPortFailed;
  }

  auto held = std::make_unique<serial::Port>();
  if (const serial::Opened opened = held->open(options.portName, kSettings); !opened) {
    PrintPortFailure(opened.failure(), held->backend(), Boxes::OpenPort, err);
    return ExitPortFailed;
  }
  // From here the port is the writer thread's.
  int result = ExitOk;
  serve::Server server(err);
  QObject::connect(&server, &serve::Server::finished, app, [&](int code) {
    result = code;
    QCoreApplication::exit(code);
  });
  result = server.start(options, std::move(held));
  if (result == ExitOk)
    app->exec();
  return result;
}

}  // namespace cli
