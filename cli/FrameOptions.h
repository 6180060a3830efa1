// The frame fields as command-line values: the colour by number or name and
// the plain decimal numbers. The board names and the ranges are the board
// frame's own (protocol/BoardFrame.h).
#pragma once

#include <QString>
#include <optional>

namespace cli {

// 1..7 or a colour name (Russian as in the list, or English): the colour
// code 1..7.
std::optional<int> ParseColour(const QString& text);
// A plain decimal number within [low, high].
std::optional<int> ParseNumber(const QString& text, int low, int high);

}  // namespace cli
