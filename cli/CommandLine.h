// What the sub-commands share: the record that describes a command, the
// parser that prints a command's help and refuses stray arguments, and the
// options several commands take (--port, --device, --address and the frame
// fields), each declared once with its check and its message.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>

#include "cli/ExitCode.h"
#include "cli/FrameOptions.h"
#include "host/Result.h"
#include "protocol/BoardFrame.h"
#include "serial/SendSession.h"

namespace cli {

using protocol::BoardFrame;

inline const QString kSettings = protocol::LineSettings();

// A bad command line: ReportUsage prints the message and where to find
// help, and the command ends with ExitUsage.
struct UsageError {
  QString message;
  QString helpCommand;  // "send", "ports map"; empty for the top level
};

// A value read from the command line, or why the command line is refused.
template <typename T>
using UsageResult = host::Result<T, UsageError>;

// "kalden: MESSAGE" and "Try 'kalden [COMMAND ]--help'." on err; ExitUsage.
ExitCode ReportUsage(const UsageError& refusal, QTextStream& err);

// One sub-command of kalden: its lines in the top help, the text its own
// --help begins with, and how it runs (arguments from "kalden NAME" on; a
// command line it refuses it hands to ReportUsage).
struct Command {
  struct Usage {
    QString synopsis;  // after "kalden "; a '\n' continues it under the name
    QString summary;
  };
  QString name;
  QList<Usage> usage;
  QString description;  // '\n' only where a line must break; the rest wraps
  ExitCode (*run)(const Command& command, const QStringList& args, QTextStream& out, QTextStream& err);
};

// The widest line a help may print: the terminal's width (or $COLUMNS)
// less one, 79 when the output is not a terminal.
int HelpWidth();

// text broken at spaces into lines of at most width characters, every line
// after the first indented by indent (the first follows what the caller put
// before it in those columns). A '\n' in text always breaks, and a line that
// begins with a space is laid out by hand and kept as it is. A word longer
// than the line stands alone.
QString WrapText(const QString& text, int width, int indent = 0);

class Parser {
 public:
  Parser(const QString& command, const QString& description);
  explicit Parser(const Command& command) : Parser(command.name, command.description) {}

  void addOption(const QCommandLineOption& option);
  void addOptions(const QList<QCommandLineOption>& options);

  // The command takes exactly count arguments after its options; refusal
  // is the message when it is given another number of them. usage stands
  // in the help in place of "NAME [options]", which then lists no options.
  void takeArguments(int count, const QString& usage, const QString& refusal);

  // Parses the command's arguments: nothing when the command runs on, or
  // the status it ends with here, ExitOk after printing the help on out (for
  // --help), ExitUsage after reporting the refusal on err.
  std::optional<ExitCode> parseOrEnd(const QStringList& arguments, QTextStream& out, QTextStream& err);

  QString helpText(int width) const;
  const QCommandLineParser& operator*() const { return m_parser; }
  const QCommandLineParser* operator->() const { return &m_parser; }

 private:
  // What parse found: a command line to run, or a help that it has printed.
  enum class Parsed { Run, HelpShown };
  UsageResult<Parsed> parse(const QStringList& arguments, QTextStream& out);

  QString m_command;
  QString m_description;
  QCommandLineParser m_parser;
  QCommandLineOption m_help;
  QList<QCommandLineOption> m_options;  // in the order of the help
  int m_arguments = 0;
  QString m_usage;
  QString m_refusal;
};

// "invalid WHAT "VALUE": HINT" (no hint: no colon) for the help of command.
UsageError InvalidValue(const QString& what, const QString& value, const QString& hint, const QString& command);

// A whole number from low to high, else "invalid WHAT "VALUE": use LOW to
// HIGH[ UNIT]".
UsageResult<int> CheckNumber(const QString& value, int low, int high, const QString& what, const QString& command,
                             const QString& unit = QString());

// --port COMn.
QCommandLineOption PortOption(const QString& description = QStringLiteral("The port: COM1, COM2, ..."));
// --port, which command cannot do without: "COMMAND needs --port COMn".
UsageResult<QString> RequiredPort(const QCommandLineParser& parser, const QCommandLineOption& port,
                                  const QString& command);

// --device PATH, a device path in place of a port name.
QCommandLineOption DeviceOption(const QString& description);
// Its path, refused when empty; nothing when it was not given.
UsageResult<std::optional<QString>> DevicePath(const QCommandLineParser& parser, const QCommandLineOption& device,
                                               const QString& command);

// What a send opens: a port name, or with --device a device path that
// stands in for one.
using Target = serial::PortTarget;
// Exactly one of --port and --device.
UsageResult<Target> ReadTarget(const QCommandLineParser& parser, const QCommandLineOption& port,
                               const QCommandLineOption& device, const QString& command);

// --address Dn.
QCommandLineOption AddressOption(const QString& description);
// "D0".."D9": the digit; else the board frame's refusal of the name.
UsageResult<int> CheckAddress(const QString& value, const QString& command);
// "D0-D9", "D3", "D1,D4,D7" or "D0-D2,D5": the address digits in that
// order, each once.
std::optional<QList<int>> ParseAddresses(const QString& text);

// The frame's fields as options: --address, --colour, --places and
// --brightness, which kalden frame and kalden send take.
struct FieldOptions {
  QCommandLineOption address = AddressOption(QStringLiteral("Board address D0..D9 (default D0)."));
  QCommandLineOption colour{{"colour", "color"},
                            "Colour 1..7 or a name: red, green, yellow, blue, purple, "
                            "lightblue, white, or the Russian name (default green).",
                            "colour"};
  QCommandLineOption places{"places", "Free places 0..1200 (default 50).", "n"};
  QCommandLineOption brightness{"brightness", "Brightness 1..250 (default 250).", "n"};

  void addTo(Parser& parser) const { parser.addOptions({address, colour, places, brightness}); }
  bool anySet(const QCommandLineParser& parser) const;

  // The one board the options give.
  UsageResult<BoardFrame> read(const QCommandLineParser& parser, const QString& command) const;

  // The boards of a command line in the order given: each --address starts
  // the next board, and fields before the first --address are for D0.
  UsageResult<QList<BoardFrame>> readGroups(const QCommandLineParser& parser, const QString& command) const;

 private:
  // Sets the field of option from its value; a bad value is refused.
  UsageResult<void> set(BoardFrame& fields, const QCommandLineOption& option, const QString& value,
                        const QString& command) const;
};

}  // namespace cli
