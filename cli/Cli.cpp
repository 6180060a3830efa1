#include "Cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include "cli/Board.h"
#include "cli/FrameOptions.h"
#include "host/MsgBox.h"
#include "host/Settings.h"
#include "serial/PortDiscovery.h"
#include "serial/SerialPort.h"

namespace cli {
namespace {

const QString kSettings = QStringLiteral("2400,n,8,1");

// Thrown for a bad command line; Run turns it into status 2.
struct UsageError {
  QString message;
  QString helpCommand;
};

const char kTopHelp[] =
    "Sets up a car-park free-places board over a serial line.\n"
    "\n"
    "Commands:\n"
    "  ports [--verbose]   list the serial ports present among COM1 to COM20\n"
    "  frame [fields]      print the frame text for the fields\n"
    "  send --port COMn (--frame TEXT | fields)\n"
    "                      send one frame at 2400,n,8,1\n"
    "  board (--port COMn | --pty) [--address Dn] [--window]\n"
    "                      stand in for a board and print what it receives\n"
    "\n"
    "Fields: --address D0..D9, --colour 1..7 or a colour name, --places 0..1200,\n"
    "--brightness 1..250; unset fields are D0, green, 50 and 250.\n"
    "\n"
    "Exit status: 0 sent (or done), 1 the port could not be opened or configured,\n"
    "2 usage error, 3 the frame text does not convert or not every byte was written.\n"
    "'kalden COMMAND --help' describes a command.";

class Parser {
 public:
  Parser(const QString& command, const QString& description)
      : m_command(command), m_help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                   QStringLiteral("Show this help.")) {
    // Not addHelpOption(): its --help-all would be listed but, as parse()
    // never acts on it, the command would run instead (and send).
    m_parser.addOption(m_help);
    m_parser.setApplicationDescription(description);
  }
  QCommandLineParser& operator*() { return m_parser; }
  QCommandLineParser* operator->() { return &m_parser; }

  // Parses; false when only help was asked for (and printed).
  bool parse(const QStringList& arguments, QTextStream& out) {
    if (!m_parser.parse(arguments))
      throw UsageError{m_parser.errorText(), m_command};
    if (m_parser.isSet(m_help)) {
      // Qt names the executable path in the usage line; name the command.
      QString help = m_parser.helpText();
      const qsizetype end = help.indexOf(u'\n');
      help.replace(0, end, QStringLiteral("Usage: kalden %1 [options]").arg(m_command));
      out << help;
      out.flush();
      return false;
    }
    if (!m_parser.positionalArguments().isEmpty())
      throw UsageError{QStringLiteral("unexpected argument \"%1\"").arg(m_parser.positionalArguments().front()),
                       m_command};
    return true;
  }

 private:
  QString m_command;
  QCommandLineParser m_parser;
  QCommandLineOption m_help;
};

struct FieldOptions {
  QCommandLineOption address{"address", "Board address D0..D9 (default D0).", "Dn"};
  QCommandLineOption colour{{"colour", "color"}, "Colour 1..7 or a name: red, green, yellow, blue, purple, "
                                                 "lightblue, white, or the Russian name (default green).",
                            "colour"};
  QCommandLineOption places{"places", "Free places 0..1200 (default 50).", "n"};
  QCommandLineOption brightness{"brightness", "Brightness 1..250 (default 250).", "n"};

  void addTo(QCommandLineParser& parser) { parser.addOptions({address, colour, places, brightness}); }

  bool anySet(const QCommandLineParser& parser) const {
    return parser.isSet(address) || parser.isSet(colour) || parser.isSet(places) || parser.isSet(brightness);
  }

  FrameFields read(const QCommandLineParser& parser, const QString& command) const {
    FrameFields fields;
    auto bad = [&](const QString& what, const QString& value, const QString& hint) {
      return UsageError{QStringLiteral("invalid %1 \"%2\": %3").arg(what, value, hint), command};
    };
    if (parser.isSet(address)) {
      const QString v = parser.value(address);
      const auto a = ParseAddress(v);
      if (!a)
        throw bad(QStringLiteral("address"), v, QStringLiteral("use D0 to D9"));
      fields.address = *a;
    }
    if (parser.isSet(colour)) {
      const QString v = parser.value(colour);
      const auto c = ParseColour(v);
      if (!c)
        throw bad(QStringLiteral("colour"), v,
                  QStringLiteral("use 1 to 7 or red, green, yellow, blue, purple, lightblue, white"));
      fields.colourPosition = *c;
    }
    if (parser.isSet(places)) {
      const QString v = parser.value(places);
      const auto p = ParseNumber(v, 0, 1200);
      if (!p)
        throw bad(QStringLiteral("number of places"), v, QStringLiteral("use 0 to 1200"));
      fields.places = *p;
    }
    if (parser.isSet(brightness)) {
      const QString v = parser.value(brightness);
      const auto b = ParseNumber(v, 1, 250);
      if (!b)
        throw bad(QStringLiteral("brightness"), v, QStringLiteral("use 1 to 250"));
      fields.brightness = *b;
    }
    return fields;
  }
};

// The window's message boxes, word for word on standard error.
class StderrSink {
 public:
  explicit StderrSink(QTextStream& err)
      : m_previous(host::SetMessageSink([&err](const QString& text, int, const QString&) {
          err << text << Qt::endl;
        })) {}
  ~StderrSink() { host::SetMessageSink(std::move(m_previous)); }

 private:
  host::MessageSink m_previous;
};

int runPorts(const QStringList& args, QTextStream& out) {
  Parser parser(QStringLiteral("ports"), QStringLiteral("kalden ports: the serial ports present among COM1 to COM20."));
  const QCommandLineOption verbose({"v", "verbose"}, "Also show each port's device and why a port is missing.");
  parser->addOption(verbose);
  if (!parser.parse(args, out))
    return ExitOk;
  if (!parser->isSet(verbose)) {
    for (qint16 n = 1; n <= 20; ++n) {
      if (serial::PortExists(n) == 1)
        out << "COM" << n << Qt::endl;
    }
    return ExitOk;
  }
  out << "Port map: built-in table, overridden by [Ports] in "
      << host::SettingsFilePath(QString::fromLatin1(host::AppName)) << Qt::endl;
  for (int n = 1; n <= 20; ++n) {
    const serial::PortProbe probe = serial::Probe(QStringLiteral("COM%1").arg(n));
    const bool mapped = probe.source == serial::PortMapping::Source::Settings;
    out << probe.portName.leftJustified(6) << (probe.device.isEmpty() ? QStringLiteral("-") : probe.device).leftJustified(24)
        << ' ' << (mapped ? QStringLiteral("[Ports]") : QStringLiteral("built-in")).leftJustified(9)
        << (probe.present ? QStringLiteral("present") : QStringLiteral("absent: ") + probe.whyNot) << Qt::endl;
  }
  return ExitOk;
}

int runFrame(const QStringList& args, QTextStream& out) {
  Parser parser(QStringLiteral("frame"), QStringLiteral("kalden frame: print the frame text for the fields."));
  FieldOptions fields;
  fields.addTo(*parser);
  if (!parser.parse(args, out))
    return ExitOk;
  out << ComposeFrameText(fields.read(*parser, QStringLiteral("frame"))) << Qt::endl;
  return ExitOk;
}

QString conversionProblem(const serial::FrameConversion& c) {
  if (c.failure == serial::FrameConversion::Failure::Overflow)
    return QStringLiteral("the frame text gives more than 255 bytes");
  return QStringLiteral("piece \"%1\" at offset %2 is not upper-case hexadecimal").arg(c.failedPiece).arg(c.failedAt);
}

int runSend(const QStringList& args, QTextStream& out, QTextStream& err) {
  Parser parser(QStringLiteral("send"),
                QStringLiteral("kalden send: open the port at 2400,n,8,1, write one frame, close the port.\n"
                               "The frame is --frame TEXT exactly as the window sends its frame box,\n"
                               "or the frame composed from the field options."));
  const QCommandLineOption port("port", "The port: COM1, COM2, ...", "COMn");
  const QCommandLineOption frameText("frame", "The frame text, e.g. \"FF D0 02 00 32 00 FA FD\".", "text");
  FieldOptions fields;
  parser->addOptions({port, frameText});
  fields.addTo(*parser);
  if (!parser.parse(args, out))
    return ExitOk;
  if (!parser->isSet(port))
    throw UsageError{QStringLiteral("send needs --port COMn"), QStringLiteral("send")};
  if (parser->isSet(frameText) && fields.anySet(*parser))
    throw UsageError{QStringLiteral("give either --frame or field options, not both"), QStringLiteral("send")};

  const QString text = parser->isSet(frameText) ? parser->value(frameText)
                                                : ComposeFrameText(fields.read(*parser, QStringLiteral("send")));
  const QString portName = parser->value(port);
  StderrSink sink(err);
  if (!serial::OpenPort(portName, kSettings)) {
    const QString cause = serial::DescribeCause(serial::LastPortFailure());
    if (!cause.isEmpty())
      err << "kalden: " << cause << Qt::endl;
    return ExitPortFailed;
  }
  const serial::WriteCount written = serial::WriteFrame(text);
  const serial::PortFailure failure = serial::LastPortFailure();
  serial::ClosePort();
  if (failure.cause == serial::PortFailure::Cause::ConversionFailed) {
    err << "kalden: the frame text cannot be converted: " << conversionProblem(failure.conversion) << Qt::endl;
    return ExitNotSent;
  }
  if (written.due == 0) {
    err << "kalden: the frame text is empty: nothing to send" << Qt::endl;
    return ExitNotSent;
  }
  if (!written.complete()) {
    err << "kalden: only " << written.sent << " of " << written.due << " bytes were sent" << Qt::endl;
    const QString cause = serial::DescribeCause(failure);
    if (!cause.isEmpty())
      err << "kalden: " << cause << Qt::endl;
    return ExitNotSent;
  }
  return ExitOk;
}

int runBoard(const QStringList& args, QTextStream& out, QTextStream& err) {
  Parser parser(QStringLiteral("board"),
                QStringLiteral("kalden board: stand in for a board. Reads 2400,n,8,1, prints one line per\n"
                               "frame (or why the bytes are not one), and ends on Ctrl+C or when the line\n"
                               "goes away. With --pty it prints the device of its pseudo-terminal first:\n"
                               "map a COM name to it in [Ports] and send to that name."));
  const QCommandLineOption port("port", "Listen on this port (COM1, COM2, ...).", "COMn");
  const QCommandLineOption pty("pty", "Listen on a new pseudo-terminal.");
  const QCommandLineOption address("address", "Answer only to this address, as a board on a shared line.", "Dn");
  const QCommandLineOption window("window", "Also show the board faces in a window.");
  parser->addOptions({port, pty, address, window});
  if (!parser.parse(args, out))
    return ExitOk;
  if (parser->isSet(port) == parser->isSet(pty))
    throw UsageError{QStringLiteral("board needs either --port COMn or --pty"), QStringLiteral("board")};
  board::Board::Options options;
  options.port = parser->value(port);
  options.pty = parser->isSet(pty);
  if (parser->isSet(address)) {
    const auto a = ParseAddress(parser->value(address));
    if (!a)
      throw UsageError{QStringLiteral("invalid address \"%1\": use D0 to D9").arg(parser->value(address)),
                       QStringLiteral("board")};
    options.address = 0xD0 + (a->at(1).unicode() - u'0');
  }
  if (parser->isSet(window) && !board::GetWindowFactory())
    throw UsageError{QStringLiteral("this build cannot show the board window"), QStringLiteral("board")};
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    err << "kalden board: no application object" << Qt::endl;
    return ExitPortFailed;
  }

  StderrSink sink(err);
  board::Board board(out, err);
  const int status = board.start(options);
  if (status != 0) {
    if (!options.pty) {
      const QString cause = serial::DescribeCause(serial::LastPortFailure());
      if (!cause.isEmpty())
        err << "kalden: " << cause << Qt::endl;
    }
    return status;
  }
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

}  // namespace

bool WantsWindow(const QStringList& arguments) {
  return arguments.size() > 1 && arguments.at(1) == QLatin1String("board") &&
         arguments.contains(QLatin1String("--window")) && !arguments.contains(QLatin1String("--help")) &&
         !arguments.contains(QLatin1String("-h"));
}

int Run(const QStringList& arguments, QTextStream& out, QTextStream& err) {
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
      return runPorts(sub, out);
    if (command == QLatin1String("frame"))
      return runFrame(sub, out);
    if (command == QLatin1String("send"))
      return runSend(sub, out, err);
    if (command == QLatin1String("board"))
      return runBoard(sub, out, err);
    throw UsageError{QStringLiteral("unknown command \"%1\"").arg(command), QString()};
  } catch (const UsageError& e) {
    err << "kalden: " << e.message << Qt::endl;
    err << "Try 'kalden " << (e.helpCommand.isEmpty() ? QString() : e.helpCommand + u' ') << "--help'."
        << Qt::endl;
    return ExitUsage;
  }
}

}  // namespace cli
