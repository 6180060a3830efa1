#include "cli/CommandLine.h"

namespace cli {

// Exactly one of --port and --device.
Target targetOption(const QCommandLineParser& parser, const QCommandLineOption& port,
                    const QCommandLineOption& device, const QString& command) {
  if (parser.isSet(port) == parser.isSet(device))
    throw UsageError{QStringLiteral("%1 needs either --port COMn or --device PATH").arg(command), command};
  if (parser.isSet(device) && parser.value(device).isEmpty())
    throw UsageError{QStringLiteral("--device needs a path"), command};
  return parser.isSet(device) ? Target{parser.value(device), true} : Target{parser.value(port), false};
}

std::optional<QList<int>> parseAddresses(const QString& text) {
  QList<int> digits;
  for (const QString& part : text.split(u',')) {
    const QStringList ends = part.split(u'-');
    if (ends.size() > 2)
      return std::nullopt;
    const auto first = protocol::ParseAddress(ends.front());
    const auto last = protocol::ParseAddress(ends.back());
    if (!first || !last || *first > *last)
      return std::nullopt;
    for (int d = *first; d <= *last; ++d) {
      if (!digits.contains(d))
        digits << d;
    }
  }
  return digits;
}

}  // namespace cli
