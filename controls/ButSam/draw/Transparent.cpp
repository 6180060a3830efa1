// The transparent picture routines as one pass over the pixels each. The
// pixels are those of the mask technique: with M the one-bit mask of the
// key (1 at key pixels) the result is (D AND M) XOR (S AND NOT M), that is D
// at key pixels and S elsewhere; a mask copied onto a colour surface turns
// its 1 pixels into that surface's BkColor and its 0 pixels into its
// ForeColor.
#include "controls/ButSam/draw/Transparent.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

#include "controls/ButSam/draw/WinDraw.h"

namespace butsam {
namespace {

constexpr QRgb kColorBits = 0x00FFFFFFu;
constexpr QRgb kOpaque = 0xFF000000u;

// The part of a copy that lies inside both images.
struct Span {
  int dx = 0, dy = 0, sx = 0, sy = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};

Span clip(QSize source, QSize destination, int dx, int dy, int sx, int sy, int w, int h) {
  // In 64 bits, so that far-off points and huge sizes cannot overflow.
  auto axis = [](int& d, int& s, int& n, int sourceLength, int destinationLength) {
    long long dd = d, ss = s, nn = n;
    if (ss < 0) {
      dd -= ss;
      nn += ss;
      ss = 0;
    }
    if (dd < 0) {
      ss -= dd;
      nn += dd;
      dd = 0;
    }
    nn = std::min({nn, sourceLength - ss, destinationLength - dd});
    if (nn <= 0) {
      n = 0;
      return;
    }
    d = int(dd);
    s = int(ss);
    n = int(nn);
  };
  Span span{dx, dy, sx, sy, w, h};
  axis(span.dx, span.sx, span.w, source.width(), destination.width());
  axis(span.dy, span.sy, span.h, source.height(), destination.height());
  return span;
}

// A source readable as 32-bit pixels whose low 24 bits are the colour.
QImage readable(const QImage& image) {
  if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)
    return image;
  return image.convertToFormat(QImage::Format_ARGB32);
}

// Destinations are written as 32-bit pixels; an image put into a surface
// in another format is brought to the surface's own format first.
void writable(QImage& image) {
  if (!image.isNull() && image.format() != QImage::Format_RGB32)
    image = image.convertToFormat(QImage::Format_RGB32);
}

// The key as 24 colour bits; none when it names no colour (a pixel read
// outside the source).
std::optional<QRgb> keyBits(host::Color key) {
  if (key == CLR_INVALID)
    return std::nullopt;
  return host::ToRgb(key) & kColorBits;
}

host::Color resolveKey(const QImage& source, host::Color key, int keyX, int keyY) {
  return key == KeyFromSource ? GetPixel(source, keyX, keyY) : key;
}

// D at key pixels, S elsewhere.
void composeTransparent(const QImage& sourceImage, QImage& destination, std::optional<QRgb> key, int dx, int dy,
                        int sx, int sy, int w, int h) {
  if (destination.isNull())
    return;
  writable(destination);
  const QImage source = readable(sourceImage);  // also keeps the pixels if both are one image
  const Span span = clip(source.size(), destination.size(), dx, dy, sx, sy, w, h);
  for (int row = 0; !span.empty() && row < span.h; ++row) {
    const QRgb* s = reinterpret_cast<const QRgb*>(source.constScanLine(span.sy + row)) + span.sx;
    QRgb* d = reinterpret_cast<QRgb*>(destination.scanLine(span.dy + row)) + span.dx;
    for (int i = 0; i < span.w; ++i) {
      const QRgb colour = s[i] & kColorBits;
      if (!key || colour != *key)
        d[i] = kOpaque | colour;
    }
  }
}

// BkColor of the destination at key pixels, its ForeColor elsewhere.
void composeMask(const QImage& sourceImage, Surface& destination, std::optional<QRgb> key, int dx, int dy, int sx,
                 int sy, int w, int h) {
  QImage& target = destination.image();
  if (target.isNull())
    return;
  writable(target);
  const QImage source = readable(sourceImage);
  const QRgb keyColour = kOpaque | (host::ToRgb(destination.BkColor()) & kColorBits);
  const QRgb otherColour = kOpaque | (host::ToRgb(destination.ForeColor()) & kColorBits);
  const Span span = clip(source.size(), target.size(), dx, dy, sx, sy, w, h);
  for (int row = 0; !span.empty() && row < span.h; ++row) {
    const QRgb* s = reinterpret_cast<const QRgb*>(source.constScanLine(span.sy + row)) + span.sx;
    QRgb* d = reinterpret_cast<QRgb*>(target.scanLine(span.dy + row)) + span.dx;
    for (int i = 0; i < span.w; ++i)
      d[i] = (key && (s[i] & kColorBits) == *key) ? keyColour : otherColour;
  }
}

// Whether a copy can be made at all; see the header.
bool copyPossible(const QImage& source, int w, int h) { return !source.isNull() && w >= 0 && h >= 0; }

// The result of a three-operand raster operation on 24 colour bits, with the
// pattern all ones (the white brush of a fresh context).
inline QRgb rop3(std::uint32_t code, QRgb s, QRgb d) {
  QRgb result = 0;
  for (int bit = 4; bit < 8; ++bit) {  // only the combinations with pattern 1
    if (!((code >> bit) & 1u))
      continue;
    const QRgb sv = (bit & 2) ? s : ~s;
    const QRgb dv = (bit & 1) ? d : ~d;
    result |= sv & dv;
  }
  return result & kColorBits;
}

bool usesSource(std::uint32_t code) { return ((code >> 2) & 0x33u) != (code & 0x33u); }

// The key a surface source is drawn with, and its pixels as they are now
// (source and destination may be one surface). The key goes in as the
// source's background colour for the first copy; when that copy cannot be
// made it stays there, and nothing is returned.
std::optional<std::pair<host::Color, QImage>> keyedSource(Surface& source, host::Color key, int width,
                                                          int height) {
  const host::Color resolved = resolveKey(source.image(), key, 0, 0);
  const host::Color old = source.SetBkColor(resolved);
  if (!copyPossible(source.image(), width, height))
    return std::nullopt;
  source.SetBkColor(old);
  return std::pair{resolved, source.image()};
}

}  // namespace

void DrawTransparent(Surface& destination, const QImage& source, QPoint dstPt, QPoint srcPt, int width, int height,
                     host::Color key) {
  const host::Color resolved = resolveKey(source, key, 1, 1);
  if (!copyPossible(source, width, height))
    return;
  composeTransparent(source, destination.image(), keyBits(resolved), dstPt.x(), dstPt.y(), srcPt.x(), srcPt.y(),
                     width, height);
}

void DrawTransparent(Surface& destination, const Surface& source, QPoint dstPt, QPoint srcPt, int width,
                     int height, host::Color key) {
  // The source's background colour would be set to the key and put back at
  // once; with the pixels compared directly it is never touched.
  DrawTransparent(destination, source.image(), dstPt, srcPt, width, height, key);
}

bool CreateMask(const QImage& source, Surface& destination, host::Color key, int dx, int dy, int sx, int sy,
                int width, int height) {
  const host::Color resolved = resolveKey(source, key, 0, 0);
  if (!copyPossible(source, width, height))
    return false;
  composeMask(source, destination, keyBits(resolved), dx, dy, sx, sy, width, height);
  return true;
}

bool CreateMask(Surface& source, Surface& destination, host::Color key, int dx, int dy, int sx, int sy, int width,
                int height) {
  const auto keyed = keyedSource(source, key, width, height);
  if (!keyed)
    return false;
  composeMask(keyed->second, destination, keyBits(keyed->first), dx, dy, sx, sy, width, height);
  return true;
}

bool BlitSurface(const Surface& source, Surface& destination, std::uint32_t rop, int dx, int dy, int sx, int sy,
                 int width, int height) {
  const std::uint32_t code = (rop >> 16) & 0xFFu;
  const bool withSource = usesSource(code);
  const QImage pixels = withSource ? readable(source.image()) : QImage();
  if (width < 0 || height < 0 || (withSource && pixels.isNull()))
    return false;
  QImage& target = destination.image();
  if (target.isNull())
    return true;
  writable(target);
  // A raster operation without source reads no source: clip to the target only.
  const Span span = withSource ? clip(pixels.size(), target.size(), dx, dy, sx, sy, width, height)
                               : clip(QSize(INT_MAX, INT_MAX), target.size(), dx, dy, 0, 0, width, height);
  for (int row = 0; !span.empty() && row < span.h; ++row) {
    const QRgb* s = withSource ? reinterpret_cast<const QRgb*>(pixels.constScanLine(span.sy + row)) + span.sx
                               : nullptr;
    QRgb* d = reinterpret_cast<QRgb*>(target.scanLine(span.dy + row)) + span.dx;
    switch (code) {
      case (SRCCOPY >> 16) & 0xFFu:
        for (int i = 0; i < span.w; ++i)
          d[i] = kOpaque | (s[i] & kColorBits);
        break;
      case (SRCAND >> 16) & 0xFFu:
        for (int i = 0; i < span.w; ++i)
          d[i] = kOpaque | (d[i] & s[i] & kColorBits);
        break;
      case (SRCINVERT >> 16) & 0xFFu:
        for (int i = 0; i < span.w; ++i)
          d[i] = kOpaque | ((d[i] ^ s[i]) & kColorBits);
        break;
      default:
        for (int i = 0; i < span.w; ++i)
          d[i] = kOpaque | rop3(code, s ? s[i] : 0, d[i]);
        break;
    }
  }
  return true;
}

bool CopyTransparent(Surface& source, Surface& destination, host::Color key, int dx, int dy, int sx, int sy,
                     int width, int height) {
  const auto keyed = keyedSource(source, key, width, height);
  if (!keyed)
    return false;
  composeTransparent(keyed->second, destination.image(), keyBits(keyed->first), dx, dy, sx, sy, width, height);
  return true;
}

void DrawPictureHighlight(const QImage& picture, Surface& destination, Surface& maskSurface, Surface& workSurface,
                          host::Color color, int dx, int dy, int sx, int sy, int width, int height) {
  workSurface.setBackColor(color);
  workSurface.Cls();
  CreateMask(picture, maskSurface, KeyFromSource, 0, 0, sx, sy, width, height);
  // Where the mask holds its ForeColor (black: the picture's other pixels)
  // the work surface keeps the colour; at key pixels it changes, and it is
  // that changed colour, read back at (0, 0), that the last copy leaves out.
  BlitSurface(maskSurface, workSurface, SRCINVERT, 0, 0, 0, 0, width, height);
  CopyTransparent(workSurface, destination, KeyFromSource, dx, dy, 0, 0, width, height);
}

void DrawPictureHighlight(Surface& picture, Surface& destination, Surface& maskSurface, Surface& workSurface,
                          host::Color color, int dx, int dy, int sx, int sy, int width, int height) {
  // The mask is taken through the surface so that its background-colour
  // rule holds; the pixels are the same.
  workSurface.setBackColor(color);
  workSurface.Cls();
  CreateMask(picture, maskSurface, KeyFromSource, 0, 0, sx, sy, width, height);
  BlitSurface(maskSurface, workSurface, SRCINVERT, 0, 0, 0, 0, width, height);
  CopyTransparent(workSurface, destination, KeyFromSource, dx, dy, 0, 0, width, height);
}

}  // namespace butsam
