// The four frame fields as command-line values: parsing, range checks and
// composing the frame text, with the window's first-start defaults.
#pragma once

#include <QString>
#include <optional>

namespace cli {

struct FrameFields {
  QString address = QStringLiteral("D0");
  int colourPosition = 1;  // "Зелёный"
  int places = 50;
  int brightness = 250;
};

// "D0".."D9" in either case, as "D0".."D9".
std::optional<QString> ParseAddress(const QString& text);
// 1..7 or a colour name (Russian as in the list, or English); the list
// position 0..6.
std::optional<int> ParseColour(const QString& text);
// A plain decimal number within [low, high].
std::optional<int> ParseNumber(const QString& text, int low, int high);

QString ComposeFrameText(const FrameFields& fields);

}  // namespace cli
