// Small pixel fixtures for the drawing tests: images written as rows of
// letters, one letter per pixel, and images read back the same way so that
// a failed comparison shows the picture.
#pragma once

#include <QImage>
#include <QStringList>

#include "controls/ButSam/draw/Surface.h"
#include "host/gui/Colors.h"

namespace pixels {

// Letters and the colours they stand for.
inline QRgb colorOf(QChar c) {
  switch (c.unicode()) {
    case '.': return 0xFFFFFFFF;  // white
    case 'K': return 0xFF000000;  // black
    case 'R': return 0xFFFF0000;
    case 'G': return 0xFF00FF00;
    case 'B': return 0xFF0000FF;
    case 'Y': return 0xFFFFFF00;
    case 'C': return 0xFF00FFFF;
    case 'M': return 0xFFFF00FF;
    case 'F': return 0xFFD4D0C8;  // the table's button face
    default: return 0xFF123456;
  }
}

inline QChar letterOf(QRgb pixel) {
  for (const char c : {'.', 'K', 'R', 'G', 'B', 'Y', 'C', 'M', 'F'})
    if ((colorOf(QLatin1Char(c)) & 0xFFFFFF) == (pixel & 0xFFFFFF))
      return QLatin1Char(c);
  return QLatin1Char('?');
}

// The same colours as stored colour values (0x00BBGGRR).
inline host::Color ole(char c) { return host::FromRgb(colorOf(QLatin1Char(c))); }

inline QImage image(const QStringList& rows, QImage::Format format = QImage::Format_RGB32) {
  if (rows.isEmpty())
    return QImage();
  QImage out(int(rows.first().size()), int(rows.size()), QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x)
      out.setPixel(x, y, colorOf(rows[y].at(x)));
  return format == QImage::Format_RGB32 ? out : out.convertToFormat(format);
}

inline QStringList rows(const QImage& img) {
  QStringList out;
  for (int y = 0; y < img.height(); ++y) {
    QString row;
    for (int x = 0; x < img.width(); ++x)
      row.append(letterOf(img.pixel(x, y)));
    out.append(row);
  }
  return out;
}

// A surface holding exactly these pixels.
inline void fill(butsam::Surface& surface, const QStringList& grid) {
  const QImage pic = image(grid);
  surface.Resize(pic.width(), pic.height());
  surface.image() = pic;
}

inline QImage filled(int w, int h, char c) {
  QImage out(w, h, QImage::Format_RGB32);
  out.fill(colorOf(QLatin1Char(c)));
  return out;
}

}  // namespace pixels
