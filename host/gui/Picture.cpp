/*
 * Wraps a QImage as a shared picture and reports its size in HiMetric, computed from the pixel
 * count alone.
 */
#include "Picture.h"

#include <cmath>

namespace host {

Picture::Picture(QImage image) : m_image(std::move(image)) {}

// An inch is 2540 units, so 96 pixels give 2540 and a single pixel 26.46, rounded to 26.
int PixelsToHiMetric(int pixels) { return static_cast<int>(std::lround(pixels * 2540.0 / 96.0)); }

int Picture::Width() const { return hasImage() ? PixelsToHiMetric(m_image.width()) : 0; }
int Picture::Height() const { return hasImage() ? PixelsToHiMetric(m_image.height()) : 0; }

PictureRef LoadPicture(const QString& fileName) {
  if (fileName.isEmpty())
    return std::make_shared<Picture>();
  QImage image(fileName);
  if (image.isNull())
    return nullptr;
  return std::make_shared<Picture>(std::move(image));
}

PictureRef PictureFromImage(const QImage& image) { return std::make_shared<Picture>(image); }

}  // namespace host
