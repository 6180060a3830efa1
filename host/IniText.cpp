#include "IniText.h"

#include <QSet>
#include <QStringDecoder>
#include <QStringList>

namespace host {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

QByteArray trimmed(const QByteArray& text) {
  qsizetype from = 0, to = text.size();
  while (from < to && isSpace(text[from]))
    ++from;
  while (to > from && isSpace(text[to - 1]))
    --to;
  return text.mid(from, to - from);
}

// UTF-8 text as it stands: a U+FEFF at the start of a piece (a value
// after its "=", an escape, a quote or a comma) is a character of the
// value, not a byte-order mark to drop as QString::fromUtf8 would.
QString utf8(QByteArrayView bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  return decoder(bytes);
}

// The line end as a literal: every line holds one of three, and a literal
// is shared by all of them rather than allocated for each.
QByteArray ending(QByteArrayView eol) {
  if (eol == "\r\n")
    return QByteArrayLiteral("\r\n");
  if (eol == "\n")
    return QByteArrayLiteral("\n");
  if (eol == "\r")
    return QByteArrayLiteral("\r");
  return {};
}

int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Where a ';' outside quotes (and not escaped) starts a comment in raw,
// from index from on; raw.size() when there is none.
qsizetype commentStart(const QByteArray& raw, qsizetype from) {
  bool quoted = false;
  for (qsizetype i = from; i < raw.size(); ++i) {
    if (raw[i] == '\\')
      ++i;
    else if (raw[i] == '"')
      quoted = !quoted;
    else if (raw[i] == ';' && !quoted)
      return i;
  }
  return raw.size();
}

// Key and section names: "\" stands for "/", "%XX" and "%UXXXX" for a
// character; anything else is itself.
QString decodeName(const QByteArray& raw) {
  QString name;
  for (qsizetype i = 0; i < raw.size();) {
    const char c = raw[i];
    if (c == '\\') {
      name += u'/';
      ++i;
      continue;
    }
    if (c == '%' && i + 1 < raw.size()) {
      const bool wide = raw[i + 1] == 'U';
      const qsizetype first = i + (wide ? 2 : 1);
      const int digits = wide ? 4 : 2;
      if (first + digits <= raw.size()) {
        bool ok = false;
        const uint code = raw.mid(first, digits).toUInt(&ok, 16);
        if (ok) {
          name += QChar(char16_t(code));
          i = first + digits;
          continue;
        }
      }
    }
    // Plain bytes are UTF-8; collect a run of them.
    qsizetype j = i + 1;
    while (j < raw.size() && raw[j] != '\\' && raw[j] != '%')
      ++j;
    name += utf8(QByteArrayView(raw).sliced(i, j - i));
    i = j;
  }
  return name;
}

QByteArray encodeName(const QString& name) {
  QByteArray out;
  for (const QChar qc : name) {
    const char16_t c = qc.unicode();
    if (c == u'/') {
      out += '\\';
    } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
               c == u'-' || c == u'.') {
      out += char(c);
    } else if (c <= 0xFF) {
      out += '%' + QByteArray::number(uint(c), 16).toUpper().rightJustified(2, '0');
    } else {
      out += "%U" + QByteArray::number(uint(c), 16).toUpper().rightJustified(4, '0');
    }
  }
  return out;
}

// A value: quoted and unquoted runs, backslash escapes, and unquoted commas
// that make a list. A list is our text with its commas, as it was typed.
QString decodeValueText(const QByteArray& raw) {
  QStringList items;
  QString current;
  bool quoted = false;  // inside "..."
  bool itemWasQuoted = false;
  qsizetype keep = 0;  // trailing blanks before this index are kept
  auto chopBlanks = [&] {
    if (itemWasQuoted)
      return;
    qsizetype n = current.size();
    while (n > keep && (current[n - 1] == u' ' || current[n - 1] == u'\t'))
      --n;
    current.truncate(n);
  };
  qsizetype i = 0;
  auto skipBlanks = [&] {
    while (i < raw.size() && isSpace(raw[i]))
      ++i;
  };
  skipBlanks();
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '\\') {
      ++i;
      if (i >= raw.size())
        break;
      const char e = raw[i++];
      switch (e) {
        case 'a': current += u'\a'; break;
        case 'b': current += u'\b'; break;
        case 'f': current += u'\f'; break;
        case 'n': current += u'\n'; break;
        case 'r': current += u'\r'; break;
        case 't': current += u'\t'; break;
        case 'v': current += u'\v'; break;
        case '"':
        case '?':
        case '\'':
        case '\\': current += QLatin1Char(e); break;
        case 'x': {
          uint code = 0;
          while (i < raw.size() && hexValue(raw[i]) >= 0)
            code = (code << 4) + uint(hexValue(raw[i++]));
          current += QChar(char16_t(code));
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            uint code = uint(e - '0');
            while (i < raw.size() && raw[i] >= '0' && raw[i] <= '7')
              code = (code << 3) + uint(raw[i++] - '0');
            current += QChar(char16_t(code));
          }
          break;  // any other escaped character is dropped
      }
      keep = current.size();
      continue;
    }
    if (c == '"') {
      ++i;
      quoted = !quoted;
      itemWasQuoted = true;
      if (!quoted)
        skipBlanks();
      continue;
    }
    if (c == ',' && !quoted) {
      chopBlanks();
      items << current;
      current.clear();
      itemWasQuoted = false;
      keep = 0;
      ++i;
      skipBlanks();
      continue;
    }
    qsizetype j = i + 1;
    while (j < raw.size() && raw[j] != '\\' && raw[j] != '"' && raw[j] != ',')
      ++j;
    current += utf8(QByteArrayView(raw).sliced(i, j - i));
    i = j;
  }
  chopBlanks();
  items << current;
  return items.join(u',');
}

// What Qt would make of the text: "@@" is an escaped "@"; the "@Type(...)"
// forms are values of other types, which none of ours is.
std::optional<QString> decodeValue(const QByteArray& raw) {
  const QString text = decodeValueText(raw);
  if (text.startsWith(u'@')) {
    if (text.startsWith(QLatin1String("@@")))
      return text.mid(1);
    if (text.endsWith(u')')) {
      for (const char* type :
           {"@ByteArray(", "@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point(", "@Invalid("}) {
        if (text.startsWith(QLatin1String(type)))
          return std::nullopt;
      }
    }
  }
  return text;
}

}  // namespace

QByteArray IniText::EncodeValue(const QString& value) {
  // Escapes are ASCII, so the text is built as a string and converted to
  // UTF-8 once: characters outside the BMP stay whole.
  QString out;
  bool quotes = value.startsWith(u' ') || value.endsWith(u' ');
  bool hexBefore = false;  // a "\x.." escape ends only at a non-hex character
  const QString text = value.startsWith(u'@') ? u'@' + value : value;
  for (const QChar qc : text) {
    const char16_t c = qc.unicode();
    if (c == u';' || c == u',' || c == u'=')
      quotes = true;
    const bool hexDigit = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    if (hexBefore && hexDigit) {
      out += QStringLiteral("\\x") + QString::number(uint(c), 16);
      continue;
    }
    hexBefore = false;
    switch (c) {
      case u'\a': out += QLatin1String("\\a"); break;
      case u'\b': out += QLatin1String("\\b"); break;
      case u'\f': out += QLatin1String("\\f"); break;
      case u'\n': out += QLatin1String("\\n"); break;
      case u'\r': out += QLatin1String("\\r"); break;
      case u'\t': out += QLatin1String("\\t"); break;
      case u'\v': out += QLatin1String("\\v"); break;
      case u'"': out += QLatin1String("\\\""); break;
      case u'\\': out += QLatin1String("\\\\"); break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += QStringLiteral("\\x") + QString::number(uint(c), 16);
          hexBefore = true;
        } else {
          out += qc;
        }
    }
  }
  if (quotes)
    out = u'"' + out + u'"';
  return out.toUtf8();
}

IniText::IniText(const QByteArray& input) {
  // A byte-order mark, as Windows editors write one, is not part of the
  // first line (kept, and written back, as it came).
  QByteArrayView bytes(input);
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    m_bom = true;
    bytes = bytes.sliced(3);
  }
  // Each line keeps its own ending: LF, CR LF, or CR alone as old Mac
  // editors end lines, so a file of mixed endings is written back as it
  // came, and "CR CR LF" is a line and a blank line, not a CR in a value.
  int section = -1;
  bool firstEnding = true;
  for (qsizetype from = 0; from < bytes.size();) {
    qsizetype end = from;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
      ++end;
    qsizetype next = end;
    if (next < bytes.size())
      next += (bytes[next] == '\r' && next + 1 < bytes.size() && bytes[next + 1] == '\n') ? 2 : 1;
    parseLine(bytes.sliced(from, end - from).toByteArray(), section);
    m_lines.back().eol = ending(bytes.sliced(end, next - end));
    if (firstEnding && end < bytes.size()) {
      m_eol = m_lines.back().eol;
      firstEnding = false;
    }
    from = next;
  }
}

void IniText::parseLine(const QByteArray& raw, int& section) {
  Line line;
  line.raw = raw;
  const QByteArray text = trimmed(raw);
  if (text.startsWith('[')) {
    qsizetype end = text.lastIndexOf(']');
    if (end < 0)
      end = text.size();  // an unclosed header still ends the section before it
    const QString name = decodeName(trimmed(text.mid(1, end - 1)));
    section = addSection(name);
    line.isSection = true;
  } else if (!text.isEmpty() && text[0] != ';' && text[0] != '#') {
    const qsizetype eq = text.indexOf('=');
    if (eq > 0) {
      line.isKey = true;
      line.key = decodeName(trimmed(text.left(eq)));
      // As in Qt's reader, a ';' outside quotes ends the value: the rest of
      // the line is a comment ("COM7=ttyUSB0 ; the counter").
      const qsizetype end = commentStart(raw, raw.indexOf('=') + 1);
      line.value = decodeValue(raw.mid(raw.indexOf('=') + 1, end - raw.indexOf('=') - 1));
    }
  }
  line.section = section;
  m_lines << std::move(line);
}

int IniText::sectionIndex(const QString& name) const { return m_sectionIndex.value(name, -1); }

int IniText::addSection(const QString& name) {
  const auto it = m_sectionIndex.constFind(name);
  if (it != m_sectionIndex.constEnd())
    return *it;
  m_sections << name;
  const int index = int(m_sections.size() - 1);
  m_sectionIndex.insert(name, index);
  return index;
}

int IniText::lastKeyLine(int section, const QString& key) const {
  if (section < 0)
    return -1;
  for (qsizetype i = m_lines.size() - 1; i >= 0; --i) {
    const Line& l = m_lines[i];
    if (l.isKey && l.section == section && l.key == key)
      return int(i);
  }
  return -1;
}

std::optional<QString> IniText::value(const QString& section, const QString& key) const {
  const int i = lastKeyLine(sectionIndex(section), key);
  if (i < 0)
    return std::nullopt;
  return m_lines[i].value;
}

QStringList IniText::keys(const QString& section) const {
  QStringList keys;
  QSet<QString> seen;
  const int s = sectionIndex(section);
  for (const Line& l : m_lines) {
    if (s >= 0 && l.isKey && l.section == s && !seen.contains(l.key)) {
      seen.insert(l.key);
      keys << l.key;
    }
  }
  return keys;
}

bool IniText::setValue(const QString& section, const QString& key, const QString& value) {
  const QByteArray encoded = EncodeValue(value);
  const int s = sectionIndex(section);
  const int at = lastKeyLine(s, key);
  if (at >= 0) {
    Line& line = m_lines[at];
    if (line.value == value)
      return false;
    // Keep what stands before the value, spacing and all.
    qsizetype head = line.raw.indexOf('=') + 1;
    while (head < line.raw.size() && isSpace(line.raw[head]))
      ++head;
    // The user's comment after the value stays, and the blank before it.
    const qsizetype comment = commentStart(line.raw, head);
    qsizetype tail = comment;
    while (tail > head && comment < line.raw.size() && isSpace(line.raw[tail - 1]))
      --tail;
    line.raw = line.raw.left(head) + encoded + line.raw.mid(tail);
    line.value = value;
    return true;
  }
  Line added;
  added.raw = encodeName(key) + '=' + encoded;
  added.isKey = true;
  added.key = key;
  added.value = value;
  if (s >= 0) {
    // After the section's last line that is not blank, in its last block.
    qsizetype insertAt = -1;
    for (qsizetype i = m_lines.size() - 1; i >= 0 && insertAt < 0; --i) {
      if (m_lines[i].section == s && (m_lines[i].isSection || !trimmed(m_lines[i].raw).isEmpty()))
        insertAt = i + 1;
    }
    added.section = s;
    // The new line ends as the one it follows; after a last line without
    // an ending, that line gets one and the file still ends without.
    Line& before = m_lines[insertAt - 1];
    added.eol = before.eol;
    if (before.eol.isEmpty())
      before.eol = m_eol;
    m_lines.insert(insertAt, added);
    return true;
  }
  const int newSection = addSection(section);
  if (!m_lines.isEmpty() && m_lines.back().eol.isEmpty())
    m_lines.back().eol = m_eol;
  if (!m_lines.isEmpty() && !trimmed(m_lines.back().raw).isEmpty()) {
    Line blank;
    blank.section = m_lines.back().section;
    blank.eol = m_eol;
    m_lines << blank;
  }
  Line header;
  header.raw = '[' + encodeName(section) + ']';
  header.isSection = true;
  header.section = newSection;
  header.eol = m_eol;
  m_lines << header;
  added.section = newSection;
  added.eol = m_eol;
  m_lines << added;
  return true;
}

bool IniText::remove(const QString& section, const QString& key) {
  const int s = sectionIndex(section);
  if (s < 0)
    return false;
  // The file's last line may end without a line end; the line that becomes
  // last keeps it so.
  const QByteArray lastEol = m_lines.back().eol;
  const qsizetype removed = m_lines.removeIf(
      [&](const Line& l) { return l.isKey && l.section == s && l.key == key; });
  if (removed > 0 && !m_lines.isEmpty() && lastEol.isEmpty())
    m_lines.back().eol.clear();
  return removed > 0;
}

QByteArray IniText::toBytes() const {
  QByteArray out = m_bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
  for (const Line& line : m_lines)
    out.append(line.raw).append(line.eol);
  return out;
}

}  // namespace host
