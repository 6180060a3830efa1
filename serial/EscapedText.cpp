/*
 * Turns text into a form that fits on one line and back again. Because the backslash is itself
 * escaped, a typed \x41 is stored as \x5Cx41 and comes back as typed instead of turning into A.
 */
#include "EscapedText.h"

namespace serial {

QString EscapeText(const QString& text, const QString& separators) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == u'\\' || separators.contains(c))
      out += QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(2, u'0').toUpper();
    else
      out += c;
  }
  return out;
}

QString UnescapeText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\' && i + 3 < text.size() && text[i + 1] == u'x') {
      bool ok = false;
      const int code = text.mid(i + 2, 2).toInt(&ok, 16);
      if (ok) {
        out += QChar(code);
        // With the loop's own step this passes all four characters, so a decoded backslash is not
        // read again as the start of another escape.
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace serial
