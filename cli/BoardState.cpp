#include "BoardState.h"

#include "serial/FrameText.h"

namespace serve {
namespace {

// The fields of a frame given whole, checked as a board checks them.
ParsedLine fromFrame(QStringView text) {
  ParsedLine r;
  const QByteArray b = serial::FrameTextToBytes(text);
  if (b.isEmpty()) {
    r.error = QStringLiteral("frame text does not convert: \"%1\"").arg(text);
    return r;
  }
  auto byte = [&](int i) { return int(quint8(b[i])); };
  if (b.size() != 8 || byte(0) != 0xFF || byte(7) != 0xFD || byte(5) != 0x00) {
    r.error = QStringLiteral("not a board frame: \"%1\" (8 bytes, FF .. 00 .. FD)").arg(text);
    return r;
  }
  const int places = byte(3) * 256 + byte(4);
  if (byte(1) < 0xD0 || byte(1) > 0xD9) {
    r.error = QStringLiteral("unknown board %1").arg(QString::number(byte(1), 16).toUpper());
    return r;
  }
  if (byte(2) < 1 || byte(2) > 7 || places > 1200 || byte(6) < 1 || byte(6) > 250) {
    r.error = QStringLiteral("value out of range in frame \"%1\"").arg(text);
    return r;
  }
  r.update = Update{byte(1) - 0xD0, byte(2) - 1, places, byte(6)};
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
  const qsizetype space = trimmed.indexOf(u' ');
  const QString first = trimmed.left(space < 0 ? trimmed.size() : space).toString();
  if (first.compare(QLatin1String("frame"), Qt::CaseInsensitive) == 0)
    return fromFrame(space < 0 ? QStringView() : trimmed.mid(space + 1).trimmed());

  const auto address = cli::ParseAddress(first);
  if (!address) {
    r.error = QStringLiteral("unknown board \"%1\" (use D0 to D9, or frame TEXT)").arg(first.left(40));
    return r;
  }
  Update u;
  u.digit = address->at(1).unicode() - u'0';
  const QStringList words = space < 0 ? QStringList()
                                      : trimmed.mid(space + 1).toString().split(u' ', Qt::SkipEmptyParts);
  for (const QString& word : words) {
    const qsizetype eq = word.indexOf(u'=');
    const QString name = word.left(eq).toLower();
    const QString value = eq < 0 ? QString() : word.mid(eq + 1);
    std::optional<int>* field = nullptr;
    std::optional<int> parsed;
    QString range;
    if (name == QLatin1String("colour") || name == QLatin1String("color")) {
      field = &u.colourPosition;
      parsed = cli::ParseColour(value);
      range = QStringLiteral("1 to 7 or a colour name");
    } else if (name == QLatin1String("places")) {
      field = &u.places;
      parsed = cli::ParseNumber(value, 0, 1200);
      range = QStringLiteral("0 to 1200");
    } else if (name == QLatin1String("brightness")) {
      field = &u.brightness;
      parsed = cli::ParseNumber(value, 1, 250);
      range = QStringLiteral("1 to 250");
    } else {
      r.error = QStringLiteral("unknown field \"%1\" (use colour=, places=, brightness=)").arg(word.left(40));
      return r;
    }
    if (eq < 0) {
      r.error = QStringLiteral("%1 needs a value: %1=...").arg(name);
      return r;
    }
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
  r.update = u;
  return r;
}

BoardTable::BoardTable(const QList<int>& digits) {
  for (int d = 0; d <= 9; ++d) {
    m_served[d] = digits.isEmpty() || digits.contains(d);
    m_fields[d].address = QStringLiteral("D%1").arg(d);
  }
}

BoardTable::Result BoardTable::apply(const Update& u) {
  if (!serves(u.digit))
    return {QString(), QStringLiteral("unknown board D%1 (not on this line)").arg(u.digit)};
  cli::FrameFields& f = m_fields[u.digit];
  if (u.colourPosition)
    f.colourPosition = *u.colourPosition;
  if (u.places)
    f.places = *u.places;
  if (u.brightness)
    f.brightness = *u.brightness;
  m_set[u.digit] = true;
  return {frameText(u.digit), QString()};
}

QList<int> BoardTable::setBoards() const {
  QList<int> out;
  for (int d = 0; d <= 9; ++d) {
    if (m_set[d])
      out << d;
  }
  return out;
}

QString BoardTable::frameText(int digit) const { return cli::ComposeFrameText(m_fields[digit]); }

}  // namespace serve
