// What fills the window's field lists, and the window's road to the frame
// text: "FF <address> <colour> <places> 00 <brightness> FD" joined from field
// codes held as text, recomposed whenever one of its four lists is picked.
// The frame itself, its ranges and its names are protocol::BoardFrame's.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace frame {

// The colour list in list order; the code of position i is i + 1.
QStringList ColorNames();
QStringList AddressItems();  // "D0" .. "D9"

// "0" followed by position + 1: 0 gives "01", 6 gives "07".
QString ColorCode(int position);

// The brightness as two hex digits ("01" .. "FA"); std::nullopt for a text
// that is not a decimal number (the window's lists never give one).
std::optional<QString> BrightnessCode(const QString& text);

// The places as two pairs, high byte first ("00 32", "04 B0"); std::nullopt
// when the text is not a number of one to three hex digits, and the caller
// then keeps its previous code.
std::optional<QString> PlacesCode(const QString& text);

// Joins the parts without any check: an empty code leaves its place empty.
QString ComposeFrame(const QString& address, const QString& colorCode, const QString& placesCode,
                     const QString& brightnessCode);

}  // namespace frame
