/*
 * Takes a command line to the sub-command it names and turns the outcome into an exit status. Run
 * hands the arguments to runCommand, which answers program-wide help and version requests itself
 * and looks other names up in Commands(); afterwards Run checks that standard output took the
 * text. The top help is built from that same table, so a command listed there is both run and
 * described. WantsWindow and RunsInPart look only at the raw argument words and parse nothing.
 */
#include "Cli.h"

#include <QCoreApplication>
#include <QIODevice>

#include "cli/CommandLine.h"
#include "cli/commands/Commands.h"

namespace cli {
namespace {

// Where the commands' summaries begin in the top help.
constexpr int kSummaryColumn = 22;

// The top help: each command's lines from its own file, between what is
// said of the whole program.
QString topHelp(int width) {
  QString help = QStringLiteral(
      "Usage: kalden COMMAND [options]\n"
      "Sets up a car-park free-places board over a serial line.\n"
      "\n"
      "Commands:\n");
  for (const Command* command : Commands()) {
    for (const Command::Usage& usage : command->usage) {
      // A synopsis goes on under the command's name.
      const QString synopsis = QStringLiteral("  ") + usage.synopsis;
      help += synopsis.section(u'\n', 0, 0);
      for (const QString& more : usage.synopsis.split(u'\n').mid(1))
        help += u'\n' + QString(2 + command->name.size() + 1, u' ') + more;
      const QString last = synopsis.section(u'\n', -1);
      // The summary shares the line only if at least two spaces remain before it: a synopsis of 18
      // characters makes last 20 long and is padded by 2, one of 19 moves the summary to a line of
      // its own. A synopsis of several lines does so whatever its length.
      if (synopsis.contains(u'\n') || last.size() + 2 > kSummaryColumn)
        help += u'\n' + QString(kSummaryColumn, u' ');
      else
        help += QString(kSummaryColumn - last.size(), u' ');
      help += WrapText(usage.summary, width, kSummaryColumn) + u'\n';
    }
  }
  help += u'\n' + WrapText(QStringLiteral(
                               "Fields: --address D0..D9, --colour 1..7 or a colour name, --places 0..1200, "
                               "--brightness 1..250; unset fields are D0, green, 50 and 250.\n"
                               "\n"
                               "Exit status: 0 sent (or done), 1 the port could not be opened or configured "
                               "(or the output could not be written), 2 usage error, 3 the frame text does not "
                               "convert or not every byte was written, 128+n ended by signal n (port released).\n"
                               "'kalden COMMAND --help' describes a command."),
                           width);
  return help;
}

}  // namespace

// Help wins over --window wherever it stands in the line: "board --window -h" gives false.
bool WantsWindow(const QStringList& arguments) {
  return arguments.size() > 1 && arguments.at(1) == QLatin1String("board") &&
         arguments.contains(QLatin1String("--window")) && !arguments.contains(QLatin1String("--help")) &&
         !arguments.contains(QLatin1String("-h"));
}

bool RunsInPart(const QStringList& arguments) {
  // serve counts whatever follows its name, --help included.
  return WantsWindow(arguments) || (arguments.size() > 1 && arguments.at(1) == ServeCommand.name);
}

namespace {

ExitCode runCommand(const QStringList& arguments, QTextStream& out, QTextStream& err) {
  const QStringList rest = arguments.mid(1);
  if (rest.isEmpty())
    return ReportUsage(UsageError{QStringLiteral("no command given"), QString()}, err);
  const QString name = rest.front();
  if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
    out << topHelp(HelpWidth()) << Qt::endl;
    return ExitOk;
  }
  if (name == QLatin1String("--version")) {
    out << "kalden " << QCoreApplication::applicationVersion() << Qt::endl;
    return ExitOk;
  }
  for (const Command* command : Commands()) {
    // The list a command gets must begin with a program name, which QCommandLineParser skips:
    // "kalden send --port COM3" arrives as "kalden send", "--port", "COM3".
    if (command->name == name)
      return command->run(*command, QStringList{QStringLiteral("kalden ") + name} + rest.mid(1), out, err);
  }
  return ReportUsage(UsageError{QStringLiteral("unknown command \"%1\"").arg(name), QString()}, err);
}

}  // namespace

ExitCode Run(const QStringList& arguments, QTextStream& out, QTextStream& err) {
  const ExitCode status = runCommand(arguments, out, err);
  // A full disk or a closed pipe behind standard output is a failure: a
  // script that saves the port list must not take an empty file for one.
  out.flush();
  if (out.status() == QTextStream::Ok)
    return status;
  const QIODevice* device = out.device();
  err << "kalden: cannot write to standard output"
      << (device && !device->errorString().isEmpty() ? QStringLiteral(": ") + device->errorString() : QString())
      << Qt::endl;
  // A failure the command itself reported is kept, since it says more; only success is replaced,
  // so 3 stays 3 and 0 becomes 1.
  return status == ExitOk ? ExitFailed : status;
}

}  // namespace cli
