/*
 * Turns a line of text into an update for one board and keeps the current frame of each board.
 * ParseUpdateLine accepts either a whole frame or a board name with some fields, and yields an
 * update, an error or an empty mark. BoardTable::apply lays the update over the fields it holds
 * and returns the complete frame as text, so a line need only name what changes.
 */
#include "BoardState.h"

#include "cli/FrameOptions.h"

namespace serve {
namespace {

using protocol::Refusal;

// The fields of a frame given whole, checked as a board checks them.
ParsedLine fromFrame(QStringView text) {
  ParsedLine r;
  const protocol::Decoded d = protocol::DecodeText(text);
  if (d.frame) {
    r.update = Update{d.frame->address, d.frame->colour, d.frame->places, d.frame->brightness};
  } else if (d.refused(Refusal::NotText)) {
    r.error = QStringLiteral("frame text does not convert: \"%1\"").arg(text);
  } else if (d.refused(Refusal::Length) || d.refused(Refusal::Start) || d.refused(Refusal::End) ||
             d.refused(Refusal::Zero)) {
    r.error = QStringLiteral("not a board frame: \"%1\" (8 bytes, FF .. 00 .. FD)").arg(text);
  } else if (d.refused(Refusal::Address)) {
    // The unsigned cast makes a byte such as E3 print as E3 even where char is signed and would
    // make it negative.
    r.error = QStringLiteral("unknown board %1").arg(QString::number(quint8(d.bytes[1]), 16).toUpper());
  } else {
    r.error = QStringLiteral("value out of range in frame \"%1\"").arg(text);
  }
  return r;
}

}  // namespace

ParsedLine ParseUpdateLine(QStringView line) {
  ParsedLine r;
  const QStringView trimmed = line.trimmed();
  if (trimmed.isEmpty()) {
    r.empty = true;
    return r;
  }
  // Only the first space splits here: "D3 colour=2 places=120" gives "D3", and the rest is cut
  // into words further down.
  const qsizetype space = trimmed.indexOf(u' ');
  const QString first = trimmed.left(space < 0 ? trimmed.size() : space).toString();
  if (first.compare(QLatin1String("frame"), Qt::CaseInsensitive) == 0)
    return fromFrame(space < 0 ? QStringView() : trimmed.mid(space + 1).trimmed());

  const auto digit = protocol::ParseAddress(first);
  if (!digit) {
    // A board name in the wrong case gets the answer every command gives it.
    if (protocol::ParseAddress(first.toUpper()))
      r.error = protocol::AddressRefusal(first);
    else
      r.error = QStringLiteral("unknown board \"%1\" (use D0 to D9, or frame TEXT)").arg(first.left(40));
    return r;
  }
  // Fields not named stay unset. A board name alone, such as "D3", is a valid update that changes
  // no field.
  Update u;
  u.digit = *digit;
  const QStringList words = space < 0 ? QStringList()
                                      : trimmed.mid(space + 1).toString().split(u' ', Qt::SkipEmptyParts);
  for (const QString& word : words) {
    // Without an equals sign eq is -1, and left(-1) returns the whole word. A bare "colour" is
    // thus still recognised and gets the "needs a value" answer below.
    const qsizetype eq = word.indexOf(u'=');
    const QString name = word.left(eq).toLower();
    const QString value = eq < 0 ? QString() : word.mid(eq + 1);
    std::optional<int>* field = nullptr;
    std::optional<int> parsed;
    QString range;
    if (name == QLatin1String("colour") || name == QLatin1String("color")) {
      field = &u.colour;
      parsed = cli::ParseColour(value);
      range = QStringLiteral("1 to 7 or a colour name");
    } else if (name == QLatin1String("places")) {
      field = &u.places;
      parsed = cli::ParseNumber(value, protocol::MinPlaces, protocol::MaxPlaces);
      // The ranges in these messages are written out by hand, so a change to the protocol limits
      // must be repeated here.
      range = QStringLiteral("0 to 1200");
    } else if (name == QLatin1String("brightness")) {
      field = &u.brightness;
      parsed = cli::ParseNumber(value, protocol::MinBrightness, protocol::MaxBrightness);
      range = QStringLiteral("1 to 250");
    } else {
      r.error = QStringLiteral("unknown field \"%1\" (use colour=, places=, brightness=)").arg(word.left(40));
      return r;
    }
    if (eq < 0) {
      r.error = QStringLiteral("%1 needs a value: %1=...").arg(name);
      return r;
    }
    // Both spellings of colour share one field, so "colour=1 color=2" is refused too. This comes
    // before the range check, so a repeated field is reported as such even if its second value is
    // bad.
    if (field->has_value()) {
      r.error = QStringLiteral("%1 given twice").arg(name);
      return r;
    }
    if (!parsed) {
      r.error = QStringLiteral("value out of range: %1=%2 (%3)").arg(name, value.left(40), range);
      return r;
    }
    *field = parsed;
  }
  // Set only after every word has passed: one bad field refuses the whole line, and nothing of it
  // is applied.
  r.update = u;
  return r;
}

BoardTable::BoardTable(const QList<int>& digits) {
  for (int d = protocol::FirstAddress; d <= protocol::LastAddress; ++d) {
    // An empty list means that all boards are served.
    m_served[d] = digits.isEmpty() || digits.contains(d);
    m_fields[d].address = d;
  }
}

BoardTable::Result BoardTable::apply(const Update& u) {
  if (!serves(u.digit))
    return {QString(), QStringLiteral("unknown board D%1 (not on this line)").arg(u.digit)};
  protocol::BoardFrame& f = m_fields[u.digit];
  // These test whether a field was given, not its value, so places=0 is stored. After "D3
  // colour=2", a later "D3 places=120" yields a frame with both.
  if (u.colour)
    f.colour = *u.colour;
  if (u.places)
    f.places = *u.places;
  if (u.brightness)
    f.brightness = *u.brightness;
  m_set[u.digit] = true;
  return {frameText(u.digit), QString()};
}

// Lists, in ascending order, the boards that have had an update applied, including one that named
// no fields.
QList<int> BoardTable::setBoards() const {
  QList<int> out;
  for (int d = 0; d <= 9; ++d) {
    if (m_set[d])
      out << d;
  }
  return out;
}

// The digit is used as an index unchecked, so callers must pass a valid board digit.
QString BoardTable::frameText(int digit) const { return m_fields[digit].toText(); }

}  // namespace serve
