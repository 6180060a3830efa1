// Drawing a picture onto the face with one colour, the key colour, left
// out, and painting a picture's silhouette in one colour. Each routine gives
// exactly the pixels the mask technique (one-bit mask, AND and XOR raster
// operations) would give, computed pixel by pixel in one pass; nothing is
// allocated beyond a routine's own call and nothing is kept between calls.
//
// Common rules:
// - Colours compare by their 24 colour bits; a source's alpha is ignored
//   (hold a picture with see-through pixels in a Surface, which lays it over
//   its background colour, to have those pixels take that colour).
// - A key of -1 is taken from a pixel of the source as each routine says;
//   a key pixel outside the source reads as CLR_INVALID, which equals no
//   pixel, so the whole rectangle is then copied opaque.
// - The w x h rectangle is clipped to the source and to the destination:
//   pixels outside either are neither read nor written. A width or height
//   of 0 copies nothing and succeeds.
// - A copy fails (and draws nothing) when its source has no image (a
//   picture without image, a surface of no pixels) or when a width or height
//   is negative.
// - While a routine makes its mask it sets the source surface's
//   device-context background colour (BkColor) to the key and puts the old
//   one back afterwards; CreateMask and CopyTransparent, like the system
//   calls they stand for, leave the key in place when that first copy fails.
#pragma once

#include <QImage>
#include <QPoint>
#include <cstdint>

#include "controls/ButSam/draw/Surface.h"

namespace butsam {

// A key colour of -1 asks a routine to take the key from a pixel of its source.
inline constexpr host::Color KeyFromSource = -1;

// Raster operations (their system names and values). BlitSurface also
// accepts any other three-operand code; the pattern is the solid white
// brush of a fresh device context.
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;     // source
inline constexpr std::uint32_t NOTSRCCOPY = 0x00330008;  // NOT source
inline constexpr std::uint32_t SRCAND = 0x008800C6;      // destination AND source
inline constexpr std::uint32_t SRCINVERT = 0x00660046;   // destination XOR source
inline constexpr std::uint32_t SRCPAINT = 0x00EE0086;    // destination OR source
inline constexpr std::uint32_t DSTINVERT = 0x00550009;   // NOT destination
inline constexpr std::uint32_t BLACKNESS = 0x00000042;
inline constexpr std::uint32_t WHITENESS = 0x00FF0062;

// Draws the w x h picture at source point `srcPt` onto `destination` at
// `dstPt`, leaving out the pixels of the key colour (-1: the source's pixel
// at column 1, row 1): the destination keeps its pixel where the source has
// the key, and takes the source's pixel everywhere else.
void DrawTransparent(Surface& destination, const Surface& source, QPoint dstPt, QPoint srcPt, int width,
                     int height, host::Color key);
void DrawTransparent(Surface& destination, const QImage& source, QPoint dstPt, QPoint srcPt, int width, int height,
                     host::Color key);

// Writes the mask of the key colour (-1: the source's pixel at column 0,
// row 0) at (dx, dy) of `destination`, as a two-colour image: the
// destination's BkColor where the source has the key, its ForeColor
// elsewhere. True when both copies succeeded.
bool CreateMask(Surface& source, Surface& destination, host::Color key, int dx, int dy, int sx, int sy, int width,
                int height);
bool CreateMask(const QImage& source, Surface& destination, host::Color key, int dx, int dy, int sx, int sy,
                int width, int height);

// One copy of w x h from `source` (sx, sy) to `destination` (dx, dy) with
// the raster operation `rop`, correct also when both are the same surface
// and the rectangles overlap. An operation that reads no source (DSTINVERT,
// BLACKNESS, WHITENESS) needs none and ignores the source point. True when
// the copy succeeded.
bool BlitSurface(const Surface& source, Surface& destination, std::uint32_t rop, int dx, int dy, int sx, int sy,
                 int width, int height);

// DrawTransparent between two surfaces, with the key -1 taken from the
// source's pixel (0, 0). True when every step succeeded.
bool CopyTransparent(Surface& source, Surface& destination, host::Color key, int dx, int dy, int sx, int sy,
                     int width, int height);

// Paints the silhouette of the picture in `color` at (dx, dy) of
// `destination`: every pixel of the picture whose colour differs from its
// pixel (0, 0) becomes `color` (given the mask surface's ForeColor is
// black and its BkColor is not), all others stay. The work surface's
// BackColor is set to `color` and it is erased to it; the mask lands at (0, 0)
// of the mask surface. Both scratch surfaces clip the silhouette to their
// size, as far as they reach. Reports nothing.
void DrawPictureHighlight(Surface& picture, Surface& destination, Surface& maskSurface, Surface& workSurface,
                          host::Color color, int dx, int dy, int sx, int sy, int width, int height);
void DrawPictureHighlight(const QImage& picture, Surface& destination, Surface& maskSurface, Surface& workSurface,
                          host::Color color, int dx, int dy, int sx, int sy, int width, int height);

}  // namespace butsam
