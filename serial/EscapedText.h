// Text from outside (a typed frame text, a port name, an update line) shown
// or stored on one line: line ends, control characters and the backslash
// become \xNN, so that nothing it holds can end the line, move a terminal's
// cursor or pass for a separator, and the text reads back as it was.
#pragma once

#include <QString>

namespace serial {

// The text with every character below 0x20, 0x7F, the backslash and each of
// separators written as \xNN (upper-case hexadecimal).
QString EscapeText(const QString& text, const QString& separators = {});

// Reads what EscapeText wrote back; anything else is left as it stands.
QString UnescapeText(const QString& text);

}  // namespace serial
