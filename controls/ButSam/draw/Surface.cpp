// The drawing surface: pixels, colours, background picture, outline, font.
#include "controls/ButSam/draw/Surface.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRawFont>
#include <QVector>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/gui/Metrics.h"

namespace butsam {
namespace {

constexpr QImage::Format kFormat = QImage::Format_RGB32;

QImage blankImage(int width, int height, QRgb fill) {
  if (width <= 0 || height <= 0)
    return QImage();
  QImage image(width, height, kFormat);
  image.fill(fill);
  return image;
}

// The line metrics the system uses, the font's usWinAscent and usWinDescent
// scaled to its pixel size, when the font carries them; Qt's own line
// metrics may come from other tables and make a line lower.
void lineMetricsOf(const QFont& font, double& ascent, double& descent) {
  const QRawFont raw = QRawFont::fromFont(font);
  if (!raw.isValid() || raw.unitsPerEm() <= 0)
    return;
  const QByteArray os2 = raw.fontTable("OS/2");
  if (os2.size() < 78)
    return;
  auto word = [&](int at) {
    return (unsigned(static_cast<unsigned char>(os2[at])) << 8) | static_cast<unsigned char>(os2[at + 1]);
  };
  const double scale = raw.pixelSize() / raw.unitsPerEm();
  const double up = std::round(word(74) * scale), down = std::round(word(76) * scale);
  if (up > 0 && down >= 0 && up + down < 4 * raw.pixelSize()) {
    ascent = up;
    descent = down;
  }
}

// Finding a font face and loading it takes milliseconds the first time;
// the button redraws many times as it is created and must not pay that
// inside a redraw. Fonts are therefore resolved once per process (a few of
// them are kept) and as soon as a surface is made or given a font.
struct ResolvedFont {
  host::Font value;
  double dpi = 0;
  QFont font;
  double ascent = 0;
  double descent = 0;
};

const ResolvedFont& resolveFont(const host::Font& value, double dpi) {
  static std::vector<ResolvedFont> known;  // user-interface thread only
  for (const ResolvedFont& r : known)
    if (r.dpi == dpi && r.value == value)
      return r;
  if (known.size() >= 16)
    known.erase(known.begin());

  ResolvedFont r;
  r.value = value;
  r.dpi = dpi;
  // The system sizes a font in whole pixels: points at the screen's
  // resolution, rounded. A pixel size also keeps the result independent of
  // the resolution recorded in the image.
  r.font = value.qfont();
  r.font.setPixelSize(std::max(1, int(std::lround(value.Size * dpi / 72.0))));
  const QFontMetricsF metrics(r.font);
  r.ascent = metrics.ascent();
  r.descent = metrics.descent();
  lineMetricsOf(r.font, r.ascent, r.descent);
  // Loads the advances of the letters captions use, Latin and Cyrillic.
  static const QString sample = [] {
    QString text;
    for (char16_t c = 0x20; c < 0x7F; ++c)
      text.append(QChar(c));
    for (char16_t c = 0x0410; c <= 0x044F; ++c)
      text.append(QChar(c));
    return text;
  }();
  metrics.horizontalAdvance(sample);
  known.push_back(std::move(r));
  return known.back();
}

bool guiRunning() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

bool hasImage(const host::PictureRef& picture) { return picture && picture->hasImage(); }

}  // namespace

Surface::Surface() {
  if (guiRunning())
    refreshFont();
}

Surface::Surface(int width, int height) : Surface() { Resize(width, height); }

void Surface::Resize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (QSize(width, height) == m_image.size())
    return;
  QImage next = blankImage(width, height, host::ToRgb(m_backColor));
  const int rows = next.isNull() ? 0 : std::min(height, m_image.height());
  const int bytes = std::min(width, m_image.width()) * 4;
  for (int y = 0; y < rows; ++y)
    std::memcpy(next.scanLine(y), m_image.constScanLine(y), size_t(bytes));
  m_image = std::move(next);
  rebuildDeviceImage();
}

void Surface::setDevicePixelRatio(double ratio) {
  if (!(ratio > 0) || !std::isfinite(ratio))
    ratio = 1;
  if (ratio == m_ratio)
    return;
  m_ratio = ratio;
  rebuildDeviceImage();
}

void Surface::rebuildDeviceImage() {
  if (m_ratio == 1 || m_image.isNull()) {
    m_device = QImage();
    return;
  }
  const QSize size(int(std::ceil(m_image.width() * m_ratio)), int(std::ceil(m_image.height() * m_ratio)));
  m_device = m_image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(kFormat);
  m_device.setDevicePixelRatio(m_ratio);
}

void Surface::CopyUp(const QRect& area, const QImage& before) {
  if (m_device.isNull())
    return;
  const QRect inside = area.intersected(QRect(QPoint(0, 0), m_image.size()));
  if (inside.isEmpty())
    return;
  auto edge = [this](int v) { return int(std::lround(v * m_ratio)); };
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    const QRgb* now = reinterpret_cast<const QRgb*>(m_image.constScanLine(y));
    const int by = y - area.top();
    const QRgb* was = by >= 0 && by < before.height() ? reinterpret_cast<const QRgb*>(before.constScanLine(by))
                                                      : nullptr;
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const int bx = x - area.left();
      if (was && bx >= 0 && bx < before.width() && was[bx] == now[x])
        continue;
      const int y1 = std::min(edge(y + 1), m_device.height());
      const int x0 = edge(x), x1 = std::min(edge(x + 1), m_device.width());
      for (int dy = edge(y); dy < y1; ++dy) {
        QRgb* line = reinterpret_cast<QRgb*>(m_device.scanLine(dy));
        for (int dx = x0; dx < x1; ++dx)
          line[dx] = now[x];
      }
    }
  }
}

void Surface::Cls() {
  if (m_image.isNull())
    return;
  if (m_image.format() != kFormat)  // an image put in from outside
    m_image = m_image.convertToFormat(kFormat);
  m_image.fill(host::ToRgb(m_backColor));
  if (hasImage(m_picture)) {
    // See-through pixels of the picture show the background colour.
    QPainter painter(&m_image);
    painter.drawImage(0, 0, m_picture->image());
  }
  if (!m_device.isNull()) {
    m_device.fill(host::ToRgb(m_backColor));
    if (hasImage(m_picture)) {
      // A picture is pixels: each becomes a block, not a blur.
      QPainter painter(&m_device);
      painter.drawImage(QRectF(QPointF(0, 0), QSizeF(m_picture->image().size())), m_picture->image());
    }
  }
}

void Surface::setBackColor(host::Color color) {
  m_backColor = color;
  m_bkColor = color;
}

void Surface::setForeColor(host::Color color) { m_foreColor = color; }

host::Color Surface::SetBkColor(host::Color color) {
  const host::Color old = m_bkColor;
  m_bkColor = color;
  return old;
}

void Surface::setBackStyle(BackStyle style) { m_backStyle = style; }

void Surface::setPicture(host::PictureRef picture) {
  m_picture = std::move(picture);
  if (m_autoSize && hasImage(m_picture))
    Resize(m_picture->image().width(), m_picture->image().height());
  Cls();
}

void Surface::setMaskPicture(host::PictureRef picture) { m_maskPicture = std::move(picture); }

void Surface::setMaskColor(host::Color color) { m_maskColor = color; }

QRegion Surface::Outline() const {
  const QRect all(QPoint(0, 0), m_image.size());
  if (m_backStyle == BackStyle::Opaque)
    return QRegion(all);
  if (!hasImage(m_maskPicture) || all.isEmpty())
    return QRegion();

  const QImage& mask = m_maskPicture->image();
  const qint64 key = mask.cacheKey();
  if (m_outlineValid && m_outlineKey.image == key && m_outlineKey.color == m_maskColor &&
      m_outlineKey.size == m_image.size())
    return m_outline;

  const QImage pixels = (mask.format() == QImage::Format_RGB32 || mask.format() == QImage::Format_ARGB32)
                            ? mask
                            : mask.convertToFormat(QImage::Format_ARGB32);
  const bool anyColor = m_maskColor == -1;  // -1 names no colour: every pixel shows
  const QRgb hidden = host::ToRgb(m_maskColor) & 0xFFFFFFu;
  const int width = std::min(pixels.width(), all.width());
  const int height = std::min(pixels.height(), all.height());

  // Runs of shown pixels per row; rows with the same runs merge into one
  // band, which keeps the region small and built in order.
  QRegion region;
  QVector<QRect> band;
  QVector<QRect> row;
  int bandTop = 0;
  auto flush = [&](int bottom) {
    if (band.isEmpty())
      return;
    for (QRect& r : band)
      r.setBottom(bottom - 1);
    QRegion part;
    part.setRects(band.constData(), int(band.size()));
    region += part;
  };
  for (int y = 0; y < height; ++y) {
    row.clear();
    const QRgb* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    int x = 0;
    while (x < width) {
      while (x < width && !anyColor && (line[x] & 0xFFFFFFu) == hidden)
        ++x;
      const int start = x;
      while (x < width && (anyColor || (line[x] & 0xFFFFFFu) != hidden))
        ++x;
      if (x > start)
        row.append(QRect(start, y, x - start, 1));
    }
    bool same = row.size() == band.size();
    for (qsizetype i = 0; same && i < row.size(); ++i)
      same = row[i].left() == band[i].left() && row[i].right() == band[i].right();
    if (!same) {
      flush(y);
      band = row;
      bandTop = y;
      for (QRect& r : band)
        r.setTop(bandTop);
    }
  }
  flush(height);

  m_outline = region;
  m_outlineKey = {key, m_maskColor, m_image.size()};
  m_outlineValid = true;
  return m_outline;
}

void Surface::setFont(host::FontRef font) {
  m_font = std::move(font);
  m_fontValid = false;
  if (guiRunning())
    refreshFont();
}

void Surface::refreshFont() const {
  static const host::Font kDefault;
  const host::Font& value = m_font ? *m_font : kDefault;
  const double dpi = 1440.0 / host::TwipsPerPixelY();
  if (m_fontValid && value == m_fontValue && dpi == m_fontDpi)
    return;
  const ResolvedFont& resolved = resolveFont(value, dpi);
  m_qfont = resolved.font;
  m_metrics.emplace(resolved.font);
  m_ascent = resolved.ascent;
  m_descent = resolved.descent;
  m_fontValue = value;
  m_fontDpi = dpi;
  m_fontValid = true;
}

QFont Surface::qfont() const {
  refreshFont();
  return m_qfont;
}

QFontMetricsF Surface::fontMetrics() const {
  refreshFont();
  return *m_metrics;
}

double Surface::TextWidth(const QString& text) const {
  refreshFont();
  double widest = 0;
  for (const QStringView line : QStringView(text).split(u'\n'))
    widest = std::max(widest, m_metrics->horizontalAdvance(line.toString()));
  return widest;
}

double Surface::TextHeight(const QString& text) const {
  refreshFont();
  return (m_ascent + m_descent) * double(text.count(u'\n') + 1);
}

double Surface::TextAscent() const {
  refreshFont();
  return m_ascent;
}

double Surface::TextDescent() const {
  refreshFont();
  return m_descent;
}

}  // namespace butsam
