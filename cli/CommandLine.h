// What the sub-commands share: the parser that prints a command's help and
// refuses stray arguments, the field options, the target of a send, and the
// usage error that Run turns into status 2.
#pragma once

#include <QCommandLineParser>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>

#include "cli/FrameOptions.h"
#include "protocol/BoardFrame.h"
#include "serial/SendSession.h"

namespace cli {

using protocol::BoardFrame;

inline const QString kSettings = protocol::LineSettings();

// Thrown for a bad command line; Run turns it into status 2.
struct UsageError {
  QString message;
  QString helpCommand;
};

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
  void set(BoardFrame& fields, const QCommandLineOption& option, const QString& v, const QString& command) const {
    auto bad = [&](const QString& what, const QString& hint) {
      return UsageError{QStringLiteral("invalid %1 \"%2\": %3").arg(what, v, hint), command};
    };
    if (&option == &address) {
      const auto a = protocol::ParseAddress(v);
      if (!a)
        throw UsageError{protocol::AddressRefusal(v), command};
      fields.address = *a;
    } else if (&option == &colour) {
      const auto c = ParseColour(v);
      if (!c)
        throw bad(QStringLiteral("colour"),
                  QStringLiteral("use 1 to 7 or red, green, yellow, blue, purple, lightblue, white"));
      fields.colour = *c;
    } else if (&option == &places) {
      const auto p = ParseNumber(v, protocol::MinPlaces, protocol::MaxPlaces);
      if (!p)
        throw bad(QStringLiteral("number of places"), QStringLiteral("use 0 to 1200"));
      fields.places = *p;
    } else {
      const auto b = ParseNumber(v, protocol::MinBrightness, protocol::MaxBrightness);
      if (!b)
        throw bad(QStringLiteral("brightness"), QStringLiteral("use 1 to 250"));
      fields.brightness = *b;
    }
  }

  BoardFrame read(const QCommandLineParser& parser, const QString& command) const {
    BoardFrame fields;
    for (const QCommandLineOption* option : {&address, &colour, &places, &brightness}) {
      if (parser.isSet(*option))
        set(fields, *option, parser.value(*option), command);
    }
    return fields;
  }

  // The boards of a command line in the order given: each --address starts
  // the next board, and fields before the first --address are for D0.
  QList<BoardFrame> readGroups(const QCommandLineParser& parser, const QString& command) const {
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
      if (!option)
        continue;
      if (option == &address && !given.isEmpty()) {
        groups << current;
        current = BoardFrame();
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

// What a send opens: a port name, or with --device a device path that
// stands in for one.
using Target = serial::PortTarget;

// Exactly one of --port and --device.
Target targetOption(const QCommandLineParser& parser, const QCommandLineOption& port,
                    const QCommandLineOption& device, const QString& command);

// "D0-D9", "D3", "D1,D4,D7" or "D0-D2,D5": the addresses in that order,
// each once.
std::optional<QList<int>> parseAddresses(const QString& text);

}  // namespace cli
