/*
 * Turns lines of text into board updates and keeps the fields last set for each board.
 * ParseUpdateLine looks at the first word: "frame" sends the rest to the frame decoder, while a
 * board name sends it through SplitFields to ParseUpdateFields. Both paths yield a ParsedLine with
 * either an update or an error text. BoardTable::apply then merges the update into that board's
 * stored frame and returns the whole frame as text. Whether a board is served is checked there,
 * not while parsing.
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
    // A frame carries all three values, so applying it replaces everything stored for the board.
    r.update = Update{d.frame->address, d.frame->colour, d.frame->places, d.frame->brightness};
  } else if (d.refused(Refusal::NotText)) {
    r.error = QStringLiteral("frame text does not convert: \"%1\"").arg(text);
  } else if (d.refused(Refusal::Length) || d.refused(Refusal::Start) || d.refused(Refusal::End) ||
             d.refused(Refusal::Zero)) {
    r.error = QStringLiteral("not a board frame: \"%1\" (8 bytes, FF .. 00 .. FD)").arg(text);
  } else if (d.refused(Refusal::Address)) {
    // The cast keeps the byte within 0 to 255, so 0xDA prints as DA even where char is signed.
    r.error = QStringLiteral("unknown board %1").arg(QString::number(quint8(d.bytes[1]), 16).toUpper());
  } else {
    // Every refusal without a branch above ends up with this text.
    r.error = QStringLiteral("value out of range in frame \"%1\"").arg(text);
  }
  return r;
}

// Spaces and control characters end a word of the line, or have no place
// in one; a value that holds one was not written as a value.
bool holdsSpace(const QString& value) {
  for (const QChar c : value) {
    if (c.isSpace() || c.category() == QChar::Other_Control)
      return true;
  }
  return false;
}

// A colour name as the lists write it, the one value that may hold a space.
bool isListedColour(const QString& value) {
  for (int code = protocol::MinColour; code <= protocol::MaxColour; ++code) {
    if (value.compare(protocol::ColourName(code), Qt::CaseInsensitive) == 0 ||
        value.compare(protocol::RussianColourName(code), Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

}  // namespace

ParsedLine ParseUpdateLine(QStringView line) {
  ParsedLine r;
  const QStringView trimmed = line.trimmed();
  if (trimmed.isEmpty()) {
    r.empty = true;
    return r;
  }
  // Only a plain space ends the first word; a tab stays part of it.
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
  // A board name alone gives an update with no field set, which is valid: apply leaves the values
  // as they are but still marks the board as set.
  return ParseUpdateFields(*digit, space < 0 ? QList<Field>() : SplitFields(trimmed.mid(space + 1)));
}

// Cuts each word at its first "=". "places=" yields an empty value but "places" yields none, and
// ParseUpdateFields answers the two differently.
QList<Field> SplitFields(QStringView words) {
  QList<Field> fields;
  for (const QStringView word : words.split(u' ', Qt::SkipEmptyParts)) {
    const qsizetype eq = word.indexOf(u'=');
    if (eq < 0)
      fields.append({word.toString(), std::nullopt});
    else
      fields.append({word.left(eq).toString(), word.mid(eq + 1).toString()});
  }
  return fields;
}

// All or nothing: the first bad field returns its error without an update, even if earlier fields
// were good. The digit is taken as given.
ParsedLine ParseUpdateFields(int digit, const QList<Field>& fields) {
  ParsedLine r;
  Update u;
  u.digit = digit;
  for (const Field& f : fields) {
    const QString name = f.name.toLower();
    const QString value = f.value.value_or(QString());
    // The parsers forgive spaces around a value; a channel does not.
    const bool oneWord = !holdsSpace(value);
    // Points at the member of u that the name selects, so the checks below serve all three fields.
    std::optional<int>* field = nullptr;
    std::optional<int> parsed;
    QString range;
    if (name == QLatin1String("colour") || name == QLatin1String("color")) {
      field = &u.colour;
      if (oneWord || isListedColour(value))
        parsed = cli::ParseColour(value);
      range = QStringLiteral("1 to 7 or a colour name");
    } else if (name == QLatin1String("places")) {
      field = &u.places;
      if (oneWord)
        parsed = cli::ParseNumber(value, protocol::MinPlaces, protocol::MaxPlaces);
      range = QStringLiteral("0 to 1200");
    } else if (name == QLatin1String("brightness")) {
      field = &u.brightness;
      if (oneWord)
        parsed = cli::ParseNumber(value, protocol::MinBrightness, protocol::MaxBrightness);
      range = QStringLiteral("1 to 250");
    } else {
      const QString word = f.value ? f.name + u'=' + *f.value : f.name;
      r.error = QStringLiteral("unknown field \"%1\" (use colour=, places=, brightness=)").arg(word.left(40));
      return r;
    }
    // Comes before the range check, since a missing value also leaves parsed empty and would be
    // reported as out of range.
    if (!f.value) {
      r.error = QStringLiteral("%1 needs a value: %1=...").arg(name);
      return r;
    }
    // "places=5 places=9999" is therefore refused as given twice, not as out of range.
    if (field->has_value()) {
      r.error = QStringLiteral("%1 given twice").arg(name);
      return r;
    }
    if (!parsed) {
      // One arg() call fills all three places in a single pass, so a "%3" inside the value is
      // printed as typed.
      r.error = QStringLiteral("value out of range: %1=%2 (%3)").arg(name, value.left(40), range);
      return r;
    }
    *field = parsed;
  }
  r.update = u;
  return r;
}

// An empty list means that every board is served.
BoardTable::BoardTable(const QList<int>& digits) {
  for (int d = protocol::FirstAddress; d <= protocol::LastAddress; ++d) {
    m_served[d] = digits.isEmpty() || digits.contains(d);
    m_fields[d].address = d;
  }
}

// Fields missing from the update keep their values: colour=2 followed by places=40 gives a frame
// with both.
BoardTable::Result BoardTable::apply(const Update& u) {
  if (!serves(u.digit))
    return {QString(), QStringLiteral("unknown board D%1 (not on this line)").arg(u.digit)};
  protocol::BoardFrame& f = m_fields[u.digit];
  if (u.colour)
    f.colour = *u.colour;
  if (u.places)
    f.places = *u.places;
  if (u.brightness)
    f.brightness = *u.brightness;
  m_set[u.digit] = true;
  return {frameText(u.digit), QString()};
}

QList<int> BoardTable::setBoards() const {
  QList<int> out;
  for (int d = protocol::FirstAddress; d <= protocol::LastAddress; ++d) {
    if (m_set[d])
      out << d;
  }
  return out;
}

QString BoardTable::frameText(int digit) const { return m_fields[digit].toText(); }

}  // namespace serve
