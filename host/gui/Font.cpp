#include "Font.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>

namespace host {

void RegisterBundledFonts() {
  static bool done = false;
  if (done || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return;
  done = true;
  // Only the regular face: the bold file of that package has regular-weight
  // outlines on bold spacing, so its "bold" text looks thin and gappy. Left
  // to itself, Qt emboldens the regular face instead.
  for (const char* path : {"/usr/share/wine/fonts/tahoma.ttf"}) {
    if (QFile::exists(QString::fromLatin1(path)))
      QFontDatabase::addApplicationFont(QString::fromLatin1(path));
  }
}

QFont Font::qfont() const {
  RegisterBundledFonts();
  QFont f(Name);
  f.setStyleHint(QFont::SansSerif);  // the nearest sans-serif when the face is missing
  f.setPointSizeF(Size);
  f.setBold(Bold);
  f.setItalic(Italic);
  f.setUnderline(Underline);
  f.setStrikeOut(Strikethrough);
  return f;
}

FontRef NewFont(const QString& name, double size, bool bold, bool italic, int charset) {
  auto f = std::make_shared<Font>();
  f->Name = name;
  f->Size = size;
  f->Bold = bold;
  f->Italic = italic;
  f->Charset = charset;
  return f;
}

}  // namespace host
