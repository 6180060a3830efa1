#include "Cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QIODevice>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include "cli/Board.h"
#include "cli/FrameOptions.h"
#include "cli/Serve.h"
#include "host/MsgBox.h"
#include "host/Settings.h"
#include "host/TerminationSignals.h"
#include "serial/PortDiscovery.h"
#include "serial/SendLog.h"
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

class Parser {
 public:
  Parser(const QString& command, const QString& description)
      : m_command(command),
        m_help(QStringList{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")) {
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
  QCommandLineOption colour{{"colour", "color"},
                            "Colour 1..7 or a name: red, green, yellow, blue, purple, "
                            "lightblue, white, or the Russian name (default green).",
                            "colour"};
  QCommandLineOption places{"places", "Free places 0..1200 (default 50).", "n"};
  QCommandLineOption brightness{"brightness", "Brightness 1..250 (default 250).", "n"};

  void addTo(QCommandLineParser& parser) { parser.addOptions({address, colour, places, brightness}); }

  bool anySet(const QCommandLineParser& parser) const {
    return parser.isSet(address) || parser.isSet(colour) || parser.isSet(places) || parser.isSet(brightness);
  }

  // Sets one field of fields from the value given for option; a bad value
  // is a usage error.
  void set(FrameFields& fields, const QCommandLineOption& option, const QString& v, const QString& command) const {
    auto bad = [&](const QString& what, const QString& hint) {
      return UsageError{QStringLiteral("invalid %1 \"%2\": %3").arg(what, v, hint), command};
    };
    if (&option == &address) {
      const auto a = ParseAddress(v);
      if (!a)
        throw bad(QStringLiteral("address"), QStringLiteral("use D0 to D9"));
      fields.address = *a;
    } else if (&option == &colour) {
      const auto c = ParseColour(v);
      if (!c)
        throw bad(QStringLiteral("colour"),
                  QStringLiteral("use 1 to 7 or red, green, yellow, blue, purple, lightblue, white"));
      fields.colourPosition = *c;
    } else if (&option == &places) {
      const auto p = ParseNumber(v, 0, 1200);
      if (!p)
        throw bad(QStringLiteral("number of places"), QStringLiteral("use 0 to 1200"));
      fields.places = *p;
    } else {
      const auto b = ParseNumber(v, 1, 250);
      if (!b)
        throw bad(QStringLiteral("brightness"), QStringLiteral("use 1 to 250"));
      fields.brightness = *b;
    }
  }

  FrameFields read(const QCommandLineParser& parser, const QString& command) const {
    FrameFields fields;
    for (const QCommandLineOption* option : {&address, &colour, &places, &brightness}) {
      if (parser.isSet(*option))
        set(fields, *option, parser.value(*option), command);
    }
    return fields;
  }

  // The boards of a command line in the order given: each --address starts
  // the next board, and fields before the first --address are for D0.
  QList<FrameFields> readGroups(const QCommandLineParser& parser, const QString& command) const {
    QList<FrameFields> groups;
    QSet<const QCommandLineOption*> given;
    QHash<const QCommandLineOption*, int> next;
    FrameFields current;
    for (const QString& name : parser.optionNames()) {
      const QCommandLineOption* option = nullptr;
      for (const QCommandLineOption* o : {&address, &colour, &places, &brightness}) {
        if (o->names().contains(name))
          option = o;
      }
      if (!option)
        continue;
      if (option == &address && !given.isEmpty()) {
        groups << current;
        current = FrameFields();
        given.clear();
      } else if (given.contains(option)) {
        throw UsageError{
            QStringLiteral("--%1 given twice for one board: start the next board with --address").arg(name),
            command};
      }
      given.insert(option);
      set(current, *option, parser.values(*option).at(next[option]++), command);
    }
    groups << current;
    return groups;
  }
};

// The window's message boxes, word for word on standard error.
class StderrSink {
 public:
  explicit StderrSink(QTextStream& err)
      : m_previous(
            host::SetMessageSink([&err](const QString& text, int, const QString&) { err << text << Qt::endl; })) {}
  ~StderrSink() { host::SetMessageSink(std::move(m_previous)); }

 private:
  host::MessageSink m_previous;
};

// Where a mapping came from, in the verbose list.
QString sourceLabel(const serial::PortMapping& mapping, const serial::PortMapFiles& files) {
  if (mapping.source != serial::PortMapping::Source::Settings)
    return QStringLiteral("built-in");
  if (mapping.file == files.user)
    return QStringLiteral("ports.ini");
  if (mapping.file == files.site)
    return QStringLiteral("site");
  return QStringLiteral("[Ports]");
}

// kalden ports map COMn DEVICE, kalden ports unmap COMn: one line of the
// user's port map file changes, every other line and comment stays.
int runPortsMap(const QStringList& args, QTextStream& out, QTextStream& err) {
  const QString command = args.at(0).section(u' ', -1) == QLatin1String("map") ? QStringLiteral("map")
                                                                               : QStringLiteral("unmap");
  const bool map = command == QLatin1String("map");
  QCommandLineParser parser;
  const QCommandLineOption help({"h", "help"}, "Show this help.");
  parser.addOption(help);
  parser.addPositionalArgument("COMn", "The port name.");
  if (map)
    parser.addPositionalArgument("DEVICE", "Its device: a path, or a name under /dev; empty for none.");
  const QString helpCommand = QStringLiteral("ports ") + command;
  if (!parser.parse(args))
    throw UsageError{parser.errorText(), helpCommand};
  if (parser.isSet(help)) {
    out << "Usage: kalden ports " << (map ? "map COMn DEVICE" : "unmap COMn") << "\n\n"
        << (map ? "Maps the port name to the device in your port map file, keeping every other\n"
                  "line of the file as it is. An empty DEVICE (\"\") means the name has no device.\n"
                : "Removes the port name from your port map file; the machine's map or the\n"
                  "built-in table applies to it again.\n");
    out.flush();
    return ExitOk;
  }
  const QStringList positional = parser.positionalArguments();
  if (positional.size() != (map ? 2 : 1))
    throw UsageError{map ? QStringLiteral("ports map needs COMn and DEVICE")
                         : QStringLiteral("ports unmap needs COMn"),
                     helpCommand};
  const QString name = positional[0];
  if (!serial::PortNumber(name))
    throw UsageError{
        QStringLiteral("\"%1\" is not a port name: use COM1, COM2, ... (upper case, no leading zero)").arg(name),
        helpCommand};
  const QString device = map ? positional[1].trimmed() : QString();
  if (const QString why = serial::EditUserPortMap(name, map ? std::optional<QString>(device) : std::nullopt);
      !why.isEmpty()) {
    err << "kalden: " << why << Qt::endl;
    return ExitFailed;
  }
  // Mapped all the same: the adapter may be plugged in later.
  if (map && !device.isEmpty()) {
    const serial::PortProbe probe = serial::Probe(name);
    if (!probe.present)
      err << "kalden: note: " << name << " maps to " << probe.device << ", which is absent now: " << probe.whyNot
          << Qt::endl;
  }
  return ExitOk;
}

int runPorts(const QStringList& args, QTextStream& out, QTextStream& err) {
  if (args.size() > 1 && (args[1] == QLatin1String("map") || args[1] == QLatin1String("unmap")))
    return runPortsMap(QStringList{args[0] + u' ' + args[1]} + args.mid(2), out, err);
  Parser parser(QStringLiteral("ports"),
                QStringLiteral("kalden ports: the serial ports present among COM1 to COM20.\n"
                               "kalden ports map COMn DEVICE, kalden ports unmap COMn: change your port map."));
  const QCommandLineOption verbose({"v", "verbose"},
                                   "Also show each port's device, where its mapping comes from,\n"
                                   "the adapter behind it, and why a port is missing.");
  parser->addOption(verbose);
  if (!parser.parse(args, out))
    return ExitOk;
  if (!parser->isSet(verbose)) {
    bool any = false;
    for (qint16 n = 1; n <= 20; ++n) {
      if (serial::PortExists(n) == 1) {
        out << "COM" << n << Qt::endl;
        any = true;
      }
    }
    // On standard error, so that the list itself stays empty for a script.
    if (!any)
      err << "kalden: no serial port is present among COM1 to COM20; 'kalden ports --verbose' shows what each "
             "name maps to and why it is missing"
          << Qt::endl;
    return ExitOk;
  }
  const serial::PortMapFiles files = serial::DefaultPortMapFiles();
  out << "Port map: " << (files.user.isEmpty() ? QString() : files.user + QStringLiteral(" (ports.ini), "))
      << files.site << " (site), [Ports] in " << files.oldStore << ", then the built-in table" << Qt::endl;
  const serial::Backend& backend = serial::ModulePort().backend();
  for (int n = 1; n <= 20; ++n) {
    const QString name = QStringLiteral("COM%1").arg(n);
    const serial::PortProbe probe = serial::Probe(name);
    const serial::PortMapping mapping = serial::MapPortName(name, files);
    QString state = probe.present ? QStringLiteral("present") : QStringLiteral("absent: ") + probe.whyNot;
    // What a user needs to map it for good: the name that survives
    // re-plugging, and what the adapter is.
    if (probe.present) {
      const QString stable = backend.stableName(probe.device);
      if (!stable.isEmpty() && stable != probe.device)
        state += QStringLiteral("  ") + stable;
      const QString adapter = backend.adapterName(probe.device);
      if (!adapter.isEmpty())
        state += QStringLiteral("  (") + adapter + u')';
    }
    out << probe.portName.leftJustified(6)
        << (probe.device.isEmpty() ? QStringLiteral("-") : probe.device).leftJustified(24) << ' '
        << sourceLabel(mapping, files).leftJustified(9) << ' ' << state << Qt::endl;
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
  return QStringLiteral("piece \"%1\" at offset %2 is not upper-case hexadecimal")
      .arg(c.failedPiece)
      .arg(c.failedAt);
}

// What a send opens: a port name, or with --device a device path that
// stands in for one.
struct Target {
  QString name;
  bool byDevice = false;
  bool open() const { return byDevice ? serial::OpenDevice(name, kSettings) : serial::OpenPort(name, kSettings); }
};

// Exactly one of --port and --device.
Target targetOption(const QCommandLineParser& parser, const QCommandLineOption& port,
                    const QCommandLineOption& device, const QString& command) {
  if (parser.isSet(port) == parser.isSet(device))
    throw UsageError{QStringLiteral("%1 needs either --port COMn or --device PATH").arg(command), command};
  if (parser.isSet(device) && parser.value(device).isEmpty())
    throw UsageError{QStringLiteral("--device needs a path"), command};
  return parser.isSet(device) ? Target{parser.value(device), true} : Target{parser.value(port), false};
}

// Keeps the message boxes of failed attempts while a send waits for a port
// that another program holds: only the last attempt's are shown.
class CapturingSink {
 public:
  CapturingSink()
      : m_previous(
            host::SetMessageSink([this](const QString& text, int, const QString&) { m_messages << text; })) {}
  ~CapturingSink() { host::SetMessageSink(std::move(m_previous)); }
  QStringList take() { return std::exchange(m_messages, {}); }

 private:
  QStringList m_messages;
  host::MessageSink m_previous;
};

// Opens the port; while another program holds it and waitMs has not run
// out, tries again. Messages go to err for the attempt that counts.
bool openWaiting(const Target& target, int waitMs, bool windowMessages, const std::function<bool()>& stop,
                 QTextStream& err) {
  const QDeadlineTimer deadline(waitMs);
  CapturingSink sink;
  for (;;) {
    if (target.open())
      return true;
    const bool held = serial::LastPortFailure().cause == serial::PortFailure::Cause::InUse;
    if (!held || deadline.hasExpired() || stop()) {
      // Both boxes the window shows for it, in the window's words.
      if (windowMessages) {
        for (const QString& message : sink.take())
          err << message << Qt::endl;
        err << target.name << QStringLiteral(" Порт не доступен") << Qt::endl;
      }
      return false;
    }
    sink.take();
    QThread::msleep(std::min<qint64>(50, std::max<qint64>(1, deadline.remainingTime())));
  }
}

// Converts every text first, so that a bad one sends nothing at all, then
// writes them back to back in one open of the port and logs each.
int sendFrames(const QString& program, const Target& target, const QStringList& texts, int waitMs,
               bool windowMessages, QTextStream& err) {
  const QString& portName = target.name;
  // The window's box for a frame that did not go out whole, word for word.
  auto notSent = [&] {
    if (windowMessages)
      err << portName << QStringLiteral(" Данные не отправлены") << Qt::endl;
  };
  QList<int> due;
  for (qsizetype i = 0; i < texts.size(); ++i) {
    const QString which = texts.size() > 1 ? QStringLiteral("frame %1: ").arg(i + 1) : QString();
    serial::PortBufferArray scratch{};
    const serial::FrameConversion conversion = serial::ConvertFrameText(texts[i], scratch);
    if (!conversion.ok()) {
      notSent();
      err << "kalden: " << which << "the frame text cannot be converted: " << conversionProblem(conversion)
          << Qt::endl;
      return ExitNotSent;
    }
    if (conversion.count == 0) {
      notSent();
      err << "kalden: " << which << "the frame text is empty: nothing to send" << Qt::endl;
      return ExitNotSent;
    }
    due << conversion.count;
  }

  // Ctrl+C, SIGTERM or SIGHUP while the port is ours (a send may take
  // 2.4 s): the write stops, the port is released (queued output
  // discarded, our TIOCEXCL cleared, the flock dropped), and the program
  // ends with the status a shell expects of that signal.
  host::TerminationSignals requests;
  const auto signalled = [&requests] { return requests.firstSignal() != 0; };
  serial::ModulePort().setInterruption(signalled);
  const auto noInterruption = qScopeGuard([] { serial::ModulePort().setInterruption({}); });
  const auto endedBySignal = [&]() -> int {
    const int n = requests.firstSignal();
    if (n == 0)
      return 0;
    err << "kalden: ended by " << host::TerminationSignals::name(n) << "; the port was released" << Qt::endl;
    return 128 + n;
  };

  if (!openWaiting(target, waitMs, windowMessages, signalled, err)) {
    const QString cause = serial::DescribeCause(serial::LastPortFailure());
    if (!cause.isEmpty())
      err << "kalden: " << cause << Qt::endl;
    for (qsizetype i = 0; i < texts.size(); ++i)
      serial::LogSend(program, portName, texts[i], 0, due[i]);
    if (const int code = endedBySignal())
      return code;
    return ExitPortFailed;
  }
  int status = ExitOk;
  for (qsizetype i = 0; i < texts.size() && !signalled(); ++i) {
    const int written = serial::WriteFrame(texts[i]).sent;
    const serial::PortFailure failure = serial::LastPortFailure();
    serial::LogSend(program, portName, texts[i], written, due[i]);
    if (written != due[i]) {
      const QString which = texts.size() > 1 ? QStringLiteral("frame %1: ").arg(i + 1) : QString();
      notSent();
      const QString cause = serial::DescribeCause(failure);
      err << "kalden: " << which << "only " << written << " of " << due[i] << " bytes were sent"
          << (cause.isEmpty() ? QString() : QStringLiteral(": ") + cause) << Qt::endl;
      status = ExitNotSent;
    }
  }
  serial::ClosePort();
  if (const int code = endedBySignal())
    return code;
  return status;
}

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
    for (const FrameFields& board : fields.readGroups(*parser, QStringLiteral("send")))
      texts << ComposeFrameText(board);
  }
  return sendFrames(QStringLiteral("send"), target, texts, waitMs, !parser->isSet(causeOnly), err);
}

// "D0-D9", "D3", "D1,D4,D7" or "D0-D2,D5": the addresses in that order,
// each once.
std::optional<QList<int>> parseAddresses(const QString& text) {
  QList<int> digits;
  for (const QString& part : text.split(u',')) {
    const QStringList ends = part.split(u'-');
    if (ends.size() > 2)
      return std::nullopt;
    const auto first = ParseAddress(ends.front());
    const auto last = ParseAddress(ends.back());
    if (!first || !last)
      return std::nullopt;
    const int from = first->at(1).unicode() - u'0', to = last->at(1).unicode() - u'0';
    if (from > to)
      return std::nullopt;
    for (int d = from; d <= to; ++d) {
      if (!digits.contains(d))
        digits << d;
    }
  }
  return digits;
}

// The last frame that went out whole to this board on this port, from any
// program but identify itself.
std::optional<QString> loggedFrame(const QStringList& log, const QString& portName, int digit) {
  for (qsizetype i = log.size() - 1; i >= 0; --i) {
    const auto r = serial::ParseSendRecord(log[i]);
    if (!r || r->portName != portName || r->program == QLatin1String("identify") ||
        r->result != QLatin1String("sent"))
      continue;
    const QByteArray bytes = serial::FrameTextToBytes(r->frameText);
    if (bytes.size() == 8 && quint8(bytes[0]) == 0xFF && quint8(bytes[1]) == 0xD0 + digit &&
        quint8(bytes[7]) == 0xFD)
      return r->frameText;
  }
  return std::nullopt;
}

int runIdentify(const QStringList& args, QTextStream& out, QTextStream& err) {
  Parser parser(QStringLiteral("identify"),
                QStringLiteral("kalden identify: send every board its own address digit as its number (D0\n"
                               "shows 0, D1 shows 1, ...) in white at full brightness, to tell on site\n"
                               "which board answers to which address. --restore afterwards sends each board\n"
                               "the last frame the send log has for it on that port, or the defaults."));
  const QCommandLineOption port("port", "The port: COM1, COM2, ...", "COMn");
  const QCommandLineOption addresses("addresses", "The boards, e.g. D0-D9 (the default), D3 or D1,D4-D6.", "list");
  const QCommandLineOption restore("restore", "Send each board its state from the send log instead.");
  parser->addOptions({port, addresses, restore});
  if (!parser.parse(args, out))
    return ExitOk;
  if (!parser->isSet(port))
    throw UsageError{QStringLiteral("identify needs --port COMn"), QStringLiteral("identify")};
  const auto digits = parseAddresses(parser->isSet(addresses) ? parser->value(addresses)
                                                              : QStringLiteral("D0-D9"));
  if (!digits)
    throw UsageError{
        QStringLiteral("invalid addresses \"%1\": use D0-D9, D3 or D1,D4-D6").arg(parser->value(addresses)),
        QStringLiteral("identify")};
  const QString portName = parser->value(port);
  const QStringList log = parser->isSet(restore) ? serial::ReadSendLog() : QStringList();
  QStringList texts;
  for (const int d : *digits) {
    FrameFields board;
    board.address = QStringLiteral("D%1").arg(d);
    if (parser->isSet(restore)) {
      texts << loggedFrame(log, portName, d).value_or(ComposeFrameText(board));
    } else {
      board.colourPosition = 6;  // white
      board.places = d;
      board.brightness = 250;
      texts << ComposeFrameText(board);
    }
  }
  return sendFrames(QStringLiteral("identify"), Target{portName, false}, texts, 0, true, err);
}

int runLog(const QStringList& args, QTextStream& out) {
  Parser parser(QStringLiteral("log"),
                QStringLiteral("kalden log: print the send log, oldest line first. A line holds the local\n"
                               "time, the program, the port and its device, the frame text, the bytes\n"
                               "written of the bytes due, and the result (sent) or the cause."));
  const QCommandLineOption tail("tail", "Only the last n lines.", "n");
  parser->addOption(tail);
  if (!parser.parse(args, out))
    return ExitOk;
  int n = -1;
  if (parser->isSet(tail)) {
    const auto v = ParseNumber(parser->value(tail), 0, 100000000);
    if (!v)
      throw UsageError{QStringLiteral("invalid line count \"%1\"").arg(parser->value(tail)),
                       QStringLiteral("log")};
    n = *v;
  }
  for (const QString& line : serial::ReadSendLog(n))
    out << line << '\n';
  out.flush();
  return ExitOk;
}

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
      throw UsageError{QStringLiteral("invalid address \"%1\": use D0 to D9").arg(value), QStringLiteral("serve")};
    options.digits += *digits;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    err << "kalden serve: no application object" << Qt::endl;
    return ExitPortFailed;
  }

  auto held = std::make_unique<serial::Port>();
  {
    StderrSink sink(err);
    if (!held->open(options.portName, kSettings)) {
      const QString cause = serial::DescribeCause(held->lastFailure());
      if (!cause.isEmpty())
        err << "kalden: " << cause << Qt::endl;
      return ExitPortFailed;
    }
  }
  // From here the port is the writer thread's, and it opens the port again
  // every second while the line is away: those attempts show no boxes.
  const host::MessageSink previous = host::SetMessageSink([](const QString&, int, const QString&) {});
  int result = ExitOk;
  {
    serve::Server server(out, err);
    QObject::connect(&server, &serve::Server::finished, app, [&](int code) {
      result = code;
      QCoreApplication::exit(code);
    });
    result = server.start(options, std::move(held));
    if (result == ExitOk)
      app->exec();
  }
  host::SetMessageSink(previous);
  return result;
}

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
