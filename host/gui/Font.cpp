#include "Font.h"

#include "FontRepair.h"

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
  // to itself, Qt emboldens the regular face instead, and the few glyphs
  // whose accents wind against their bodies are mended first so that the
  // emboldening thickens those accents rather than eating them.
  for (const char* path : {"/usr/share/wine/fonts/tahoma.ttf"}) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
      continue;
    const QByteArray original = file.readAll();
    const QByteArray mended = RepairContourWinding(original);
    if (mended.isEmpty() || QFontDatabase::addApplicationFontFromData(mended) < 0)
      QFontDatabase::addApplicationFontFromData(original);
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
