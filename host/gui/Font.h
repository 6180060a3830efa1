// Fonts as the host hands them to controls: shared objects, so that reading a
// font property back gives the very object that was assigned, with the fields
// a window definition stores (name, size in points, style, character set).
#pragma once

#include <QFont>
#include <QString>
#include <memory>

namespace host {

struct Font {
  QString Name = QStringLiteral("Tahoma");
  double Size = 8.25;  // points
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Strikethrough = false;
  int Charset = 0;  // 204 = Cyrillic; Qt picks glyphs by text, so this is only kept

  QFont qfont() const;
  bool operator==(const Font&) const = default;
};

using FontRef = std::shared_ptr<Font>;

FontRef NewFont(const QString& name, double size, bool bold = false, bool italic = false, int charset = 0);

// Registers the Tahoma faces shipped by Debian's fonts-wine package, which
// fontconfig does not index. Safe to call often; does the work once.
void RegisterBundledFonts();

}  // namespace host
