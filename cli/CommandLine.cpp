/*
 * Turns a sub-command's arguments into checked values and lays out its help. A command registers
 * its options with a Parser, since an unregistered one is refused as unknown, and calls
 * parseOrEnd, which either lets it run on or gives the status to end with. The readers further
 * down then fetch values from the parsed line, and FieldOptions builds board frames from them.
 * They print nothing: a bad value travels up as a UsageError, and ReportUsage is where it becomes
 * text and an exit status.
 */
#include "cli/CommandLine.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "cli/Platform.h"

namespace cli {
namespace {

// As Qt's own help writes an option: "-v, --verbose", "--port <COMn>".
QString optionNames(const QCommandLineOption& option) {
  QStringList names;
  for (const QString& name : option.names())
    names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
  QString text = names.join(QStringLiteral(", "));
  if (!option.valueName().isEmpty())
    text += QStringLiteral(" <") + option.valueName() + u'>';
  return text;
}

}  // namespace

ExitCode ReportUsage(const UsageError& refusal, QTextStream& err) {
  err << "kalden: " << refusal.message << Qt::endl;
  err << "Try 'kalden " << (refusal.helpCommand.isEmpty() ? QString() : refusal.helpCommand + u' ') << "--help'."
      << Qt::endl;
  return ExitUsage;
}

// COLUMNS counts only as a positive number; otherwise the terminal is asked, and 80 stands in when
// that yields nothing. The result lies between 39 and 999: COLUMNS=20 is raised to 40 and gives
// 39.
int HelpWidth() {
  bool ok = false;
  int columns = qEnvironmentVariableIntValue("COLUMNS", &ok);
  if (!ok || columns <= 0)
    columns = TerminalColumns();
  if (columns <= 0)
    columns = 80;
  // Narrower than this, the options' column would leave no room to read.
  return std::clamp(columns, 40, 1000) - 1;
}

// width includes the indent. With width 10 and indent 4, "ab cde fg" becomes "ab cde" and, on the
// next line, four spaces and "fg": the first line fills exactly 10 columns, and "fg" would need
// 13.
QString WrapText(const QString& text, int width, int indent) {
  // Every line is laid out as if it began at column indent; the caller has
  // put something of its own before the first.
  const QString start(indent, u' ');
  QString wrapped;
  const QStringList lines = text.split(u'\n');
  for (qsizetype l = 0; l < lines.size(); ++l) {
    QString current = start;
    if (lines[l].startsWith(u' ')) {
      current += lines[l];  // laid out by hand: an example, a table
    } else {
      for (const QString& word : lines[l].split(u' ', Qt::SkipEmptyParts)) {
        // A line longer than indent already holds a word. Without this test, a word too long for
        // the width would leave an empty line before it.
        if (current.size() > indent && current.size() + 1 + word.size() > width) {
          wrapped += current + u'\n';
          current = start;
        }
        if (current.size() > indent)
          current += u' ';
        current += word;
      }
    }
    wrapped += current;
    if (l + 1 < lines.size())
      wrapped += u'\n';
  }
  // Drops the indent of the first line alone, whose columns the caller has filled.
  return wrapped.mid(indent);
}

Parser::Parser(const QString& command, const QString& description)
    : m_command(command),
      m_description(description),
      m_help(QStringList{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")) {
  // Not addHelpOption(): its --help-all would be listed but, as parse()
  // never acts on it, the command would run instead (and send).
  addOption(m_help);
}

void Parser::addOption(const QCommandLineOption& option) {
  m_parser.addOption(option);
  // A list of our own, because helpText lays out the options itself and in this order.
  m_options << option;
}

void Parser::addOptions(const QList<QCommandLineOption>& options) {
  for (const QCommandLineOption& option : options)
    addOption(option);
}

void Parser::takeArguments(int count, const QString& usage, const QString& refusal) {
  m_arguments = count;
  m_usage = usage;
  m_refusal = refusal;
}

QString Parser::helpText(int width) const {
  // Both texts go in with one arg call, so a "%1" inside the description would not be taken for a
  // placeholder.
  if (!m_usage.isEmpty())
    return QStringLiteral("Usage: kalden %1\n\n%2\n").arg(m_usage, WrapText(m_description, width));
  QString help = QStringLiteral("Usage: kalden %1 [options]\n%2\n\nOptions:\n")
                     .arg(m_command, WrapText(m_description, width));
  // The layout of Qt's own help: names, then the descriptions in one column.
  qsizetype longest = 0;
  for (const QCommandLineOption& option : m_options)
    longest = std::max(longest, optionNames(option).size());
  // Two spaces before the names and at least two after them: if "--port <COMn>" is the longest,
  // with 13 characters, the descriptions begin after 17 columns.
  const int column = int(longest) + 4;
  for (const QCommandLineOption& option : m_options) {
    const QString names = QStringLiteral("  ") + optionNames(option).leftJustified(column - 2);
    help += names + WrapText(option.description(), width, column) + u'\n';
  }
  return help;
}

std::optional<ExitCode> Parser::parseOrEnd(const QStringList& arguments, QTextStream& out, QTextStream& err) {
  const UsageResult<Parsed> parsed = parse(arguments, out);
  if (!parsed)
    return ReportUsage(parsed.failure(), err);
  if (*parsed == Parsed::HelpShown)
    return ExitOk;
  return std::nullopt;
}

// The order of the checks matters. An unknown option is refused even beside --help, while --help
// is answered before the arguments are counted, so it works on a command line that still lacks
// them.
UsageResult<Parser::Parsed> Parser::parse(const QStringList& arguments, QTextStream& out) {
  if (!m_parser.parse(arguments))
    return host::Failed(UsageError{m_parser.errorText(), m_command});
  if (m_parser.isSet(m_help)) {
    out << helpText(HelpWidth());
    out.flush();
    return Parsed::HelpShown;
  }
  const QStringList positional = m_parser.positionalArguments();
  // A command that takes no arguments names the stray one; one that called takeArguments uses its
  // own refusal, for too few as for too many.
  if (m_arguments == 0 && !positional.isEmpty())
    return host::Failed(
        UsageError{QStringLiteral("unexpected argument \"%1\"").arg(positional.front()), m_command});
  if (positional.size() != m_arguments)
    return host::Failed(UsageError{m_refusal, m_command});
  return Parsed::Run;
}

UsageError InvalidValue(const QString& what, const QString& value, const QString& hint, const QString& command) {
  // One arg call for both, so that a "%1" or "%2" typed in the value is shown as typed.
  QString message = QStringLiteral("invalid %1 \"%2\"").arg(what, value);
  if (!hint.isEmpty())
    message += QStringLiteral(": ") + hint;
  return UsageError{message, command};
}

UsageResult<int> CheckNumber(const QString& value, int low, int high, const QString& what, const QString& command,
                             const QString& unit) {
  const std::optional<int> n = ParseNumber(value, low, high);
  if (!n) {
    QString hint = QStringLiteral("use %1 to %2").arg(low).arg(high);
    if (!unit.isEmpty())
      hint += u' ' + unit;
    return host::Failed(InvalidValue(what, value, hint, command));
  }
  return *n;
}

QCommandLineOption PortOption(const QString& description) {
  return QCommandLineOption(QStringLiteral("port"), description, QStringLiteral("COMn"));
}

UsageResult<QString> RequiredPort(const QCommandLineParser& parser, const QCommandLineOption& port,
                                  const QString& command) {
  if (!parser.isSet(port))
    return host::Failed(UsageError{QStringLiteral("%1 needs --port COMn").arg(command), command});
  return parser.value(port);
}

QCommandLineOption DeviceOption(const QString& description) {
  return QCommandLineOption(QStringLiteral("device"), description, QStringLiteral("path"));
}

// Three outcomes: a refusal, success without a path, and success with one. Callers must test the
// result first and the optional inside it second.
UsageResult<std::optional<QString>> DevicePath(const QCommandLineParser& parser, const QCommandLineOption& device,
                                               const QString& command) {
  if (!parser.isSet(device))
    return std::optional<QString>();
  if (parser.value(device).isEmpty())
    return host::Failed(UsageError{QStringLiteral("--device needs a path"), command});
  return std::optional<QString>(parser.value(device));
}

UsageResult<Target> ReadTarget(const QCommandLineParser& parser, const QCommandLineOption& port,
                               const QCommandLineOption& device, const QString& command) {
  // Equal means both or neither was given, and both cases get the same message. Past this point
  // exactly one is set, so without a device path the port is there.
  if (parser.isSet(port) == parser.isSet(device))
    return host::Failed(
        UsageError{QStringLiteral("%1 needs either --port COMn or --device PATH").arg(command), command});
  const auto path = DevicePath(parser, device, command);
  if (!path)
    return host::Failed(path.failure());
  if (path->has_value())
    return Target{**path, true};
  return Target{parser.value(port), false};
}

QCommandLineOption AddressOption(const QString& description) {
  return QCommandLineOption(QStringLiteral("address"), description, QStringLiteral("Dn"));
}

UsageResult<int> CheckAddress(const QString& value, const QString& command) {
  const std::optional<int> digit = protocol::ParseAddress(value);
  if (!digit)
    return host::Failed(UsageError{protocol::AddressRefusal(value), command});
  return *digit;
}

std::optional<QList<int>> ParseAddresses(const QString& text) {
  QList<int> digits;
  for (const QString& part : text.split(u',')) {
    // A single address is a range of one: "D5" has no dash, so front and back are the same
    // element.
    const QStringList ends = part.split(u'-');
    if (ends.size() > 2)
      return std::nullopt;
    const auto first = protocol::ParseAddress(ends.front());
    const auto last = protocol::ParseAddress(ends.back());
    if (!first || !last || *first > *last)
      return std::nullopt;
    // Addresses already listed are skipped and keep their first place: "D2,D0-D3" gives 2, 0, 1,
    // 3. A range that runs downwards, such as "D4-D1", was refused above.
    for (int d = *first; d <= *last; ++d) {
      if (!digits.contains(d))
        digits << d;
    }
  }
  return digits;
}

bool FieldOptions::anySet(const QCommandLineParser& parser) const {
  return parser.isSet(address) || parser.isSet(colour) || parser.isSet(places) || parser.isSet(brightness);
}

UsageResult<void> FieldOptions::set(BoardFrame& fields, const QCommandLineOption& option, const QString& value,
                                    const QString& command) const {
  // Options are told apart by their address in memory, so option must be a member of this very
  // object. A copy would match none of the tests and be read as brightness. Each field is written
  // only after its value has passed, so a refusal leaves fields as they were.
  if (&option == &address) {
    const UsageResult<int> digit = CheckAddress(value, command);
    if (!digit)
      return host::Failed(digit.failure());
    fields.address = *digit;
  } else if (&option == &colour) {
    const auto c = ParseColour(value);
    if (!c)
      return host::Failed(InvalidValue(
          QStringLiteral("colour"), value,
          QStringLiteral("use 1 to 7 or red, green, yellow, blue, purple, lightblue, white"), command));
    fields.colour = *c;
  } else if (&option == &places) {
    const UsageResult<int> n = CheckNumber(value, protocol::MinPlaces, protocol::MaxPlaces,
                                           QStringLiteral("number of places"), command);
    if (!n)
      return host::Failed(n.failure());
    fields.places = *n;
  } else {
    const UsageResult<int> n = CheckNumber(value, protocol::MinBrightness, protocol::MaxBrightness,
                                           QStringLiteral("brightness"), command);
    if (!n)
      return host::Failed(n.failure());
    fields.brightness = *n;
  }
  return host::Done{};
}

// Options not given keep the values of a default BoardFrame. Where an option is repeated, value()
// yields the last one, so "--places 5 --places 7" reads as 7; readGroups refuses that line
// instead.
UsageResult<BoardFrame> FieldOptions::read(const QCommandLineParser& parser, const QString& command) const {
  BoardFrame fields;
  for (const QCommandLineOption* option : {&address, &colour, &places, &brightness}) {
    if (!parser.isSet(*option))
      continue;
    if (const UsageResult<void> r = set(fields, *option, parser.value(*option), command); !r)
      return host::Failed(r.failure());
  }
  return fields;
}

// Walks the options in the order typed. "--places 5 --address D3 --places 7" gives two boards: D0
// with 5 places, closed when --address arrives, then D3 with 7.
UsageResult<QList<BoardFrame>> FieldOptions::readGroups(const QCommandLineParser& parser,
                                                        const QString& command) const {
  QList<BoardFrame> groups;
  QSet<const QCommandLineOption*> given;
  QHash<const QCommandLineOption*, int> next;
  BoardFrame current;
  for (const QString& name : parser.optionNames()) {
    const QCommandLineOption* option = nullptr;
    for (const QCommandLineOption* o : {&address, &colour, &places, &brightness}) {
      if (o->names().contains(name))
        option = o;
    }
    // Other options, such as --port, may stand between the fields without ending a board.
    if (!option)
      continue;
    // The first --address closes a board only if fields came before it; otherwise an unwanted D0
    // would lead the list.
    if (option == &address && !given.isEmpty()) {
      groups << current;
      current = BoardFrame();
      given.clear();
    } else if (given.contains(option)) {
      return host::Failed(UsageError{
          QStringLiteral("--%1 given twice for one board: start the next board with --address").arg(name),
          command});
    }
    given.insert(option);
    // values() holds an option's values for the whole command line, so next counts across boards,
    // from 0, and must not be cleared along with given. In the example above, the second --places
    // takes index 1.
    if (const UsageResult<void> r = set(current, *option, parser.values(*option).at(next[option]++), command); !r)
      return host::Failed(r.failure());
  }
  // The last board has no --address after it to close it. With no field options at all, this adds
  // one default board, so the list is never empty.
  groups << current;
  return groups;
}

}  // namespace cli
