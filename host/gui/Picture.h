// Pictures as the host hands them to controls. Three cases stay apart:
// no picture at all (a null PictureRef), an empty picture (an object without
// an image, what loading from an empty file name gives) and a picture with an
// image.
#pragma once

#include <QImage>
#include <QString>
#include <memory>

namespace host {

class Picture {
 public:
  Picture() = default;  // the empty picture
  explicit Picture(QImage image);

  bool hasImage() const { return !m_image.isNull(); }
  const QImage& image() const { return m_image; }

  // Size in HiMetric units (1/100 mm) at 96 pixels per inch; 0 when empty.
  int Width() const;
  int Height() const;

 private:
  QImage m_image;
};

using PictureRef = std::shared_ptr<Picture>;

// "" gives an empty picture; a file that cannot be read gives nullptr.
PictureRef LoadPicture(const QString& fileName = QString());
PictureRef PictureFromImage(const QImage& image);

// Pixels to HiMetric at 96 pixels per inch, rounded to the nearest unit.
int PixelsToHiMetric(int pixels);

}  // namespace host
