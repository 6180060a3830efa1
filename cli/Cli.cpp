#include "Cli.h"

#include <QCoreApplication>
#include <QIODevice>

#include "cli/CommandLine.h"
#include "cli/commands/Commands.h"

namespace cli {
namespace {

const char kTopHelp[] =
    "Sets up a car-park free-places board over a serial line.\n"
    "\n"
    "Commands:\n"
    "  ports [--verbose]   list the serial ports present among COM1 to COM20\n"
    "  ports map COMn DEVICE, ports unmap COMn\n"
    "                      change your port map (~/.config/kalden/ports.ini)\n"
    "  frame [fields]      print the frame text for the fields\n"
    "  send (--port COMn | --device PATH) [--wait SECONDS] [--cause-only]\n"
    "       (--frame TEXT ... | fields ...)\n"
    "                      send frames at 2400,n,8,1, back to back in one open\n"
    "  identify --port COMn [--addresses D0-D9] [--restore]\n"
    "                      every board shows its own address digit (or its logged state)\n"
    "  serve --port COMn [--socket PATH] [--refresh SECONDS] [--address Dn ...]\n"
    "                      hold the port and take updates from a counting system\n"
    "  log [--tail N]      print the send log\n"
    "  board (--port COMn | --device PATH | --pty) [--address Dn] [--window]\n"
    "                      stand in for a board and print what it receives\n"
    "\n"
    "Fields: --address D0..D9, --colour 1..7 or a colour name, --places 0..1200,\n"
    "--brightness 1..250; unset fields are D0, green, 50 and 250.\n"
    "\n"
    "Exit status: 0 sent (or done), 1 the port could not be opened or configured\n"
    "(or the output could not be written), 2 usage error, 3 the frame text does not\n"
    "convert or not every byte was written, 128+n ended by signal n (port released).\n"
    "'kalden COMMAND --help' describes a command.";

}  // namespace

bool WantsWindow(const QStringList& arguments) {
  return arguments.size() > 1 && arguments.at(1) == QLatin1String("board") &&
         arguments.contains(QLatin1String("--window")) && !arguments.contains(QLatin1String("--help")) &&
         !arguments.contains(QLatin1String("-h"));
}

namespace {

int runCommand(const QStringList& arguments, QTextStream& out, QTextStream& err) {
  const QStringList rest = arguments.mid(1);
  try {
    if (rest.isEmpty())
      throw UsageError{QStringLiteral("no command given"), QString()};
    const QString command = rest.front();
    const QStringList sub = QStringList{QStringLiteral("kalden ") + command} + rest.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
      out << "Usage: kalden COMMAND [options]\n" << kTopHelp << Qt::endl;
      return ExitOk;
    }
    if (command == QLatin1String("--version")) {
      out << "kalden " << QCoreApplication::applicationVersion() << Qt::endl;
      return ExitOk;
    }
    if (command == QLatin1String("ports"))
      return runPorts(sub, out, err);
    if (command == QLatin1String("frame"))
      return runFrame(sub, out);
    if (command == QLatin1String("send"))
      return runSend(sub, out, err);
    if (command == QLatin1String("board"))
      return runBoard(sub, out, err);
    if (command == QLatin1String("identify"))
      return runIdentify(sub, out, err);
    if (command == QLatin1String("serve"))
      return runServe(sub, out, err);
    if (command == QLatin1String("log"))
      return runLog(sub, out);
    throw UsageError{QStringLiteral("unknown command \"%1\"").arg(command), QString()};
  } catch (const UsageError& e) {
    err << "kalden: " << e.message << Qt::endl;
    err << "Try 'kalden " << (e.helpCommand.isEmpty() ? QString() : e.helpCommand + u' ') << "--help'."
        << Qt::endl;
    return ExitUsage;
  }
}

}  // namespace

int Run(const QStringList& arguments, QTextStream& out, QTextStream& err) {
  const int status = runCommand(arguments, out, err);
  // A full disk or a closed pipe behind standard output is a failure: a
  // script that saves the port list must not take an empty file for one.
  out.flush();
  if (out.status() == QTextStream::Ok)
    return status;
  const QIODevice* device = out.device();
  err << "kalden: cannot write to standard output"
      << (device && !device->errorString().isEmpty() ? QStringLiteral(": ") + device->errorString() : QString())
      << Qt::endl;
  return status == ExitOk ? ExitFailed : status;
}

}  // namespace cli
