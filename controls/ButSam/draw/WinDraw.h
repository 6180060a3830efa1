// The window-drawing calls the button's face needs, as our own layer over
// Qt painting on a surface's image: the inverting focus frame, prefix text
// in the normal and the embossed disabled look, pixel reading, and the
// rounding rules the placement arithmetic uses.
//
// Text is Unicode throughout (QString); a caption in Cyrillic or any other
// script is drawn as it is, with no code-page conversion.
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstdint>

#include "controls/ButSam/draw/Surface.h"

namespace butsam {

// A rectangle as the window functions take it: right and bottom exclusive.
struct Rect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

// Draws the dotted 1-pixel focus frame just inside the rectangle by
// inverting every other pixel of it (each frame pixel once, corners
// included), so that drawing it a second time removes it exactly. Parts
// outside the image are clipped; an empty rectangle draws nothing. Returns
// false only when there is no image to draw on.
bool DrawFocusRect(Surface& dc, const Rect& rect);
bool DrawFocusRect(QImage& image, const Rect& rect);

// DrawStateA flags.
inline constexpr std::uint32_t DST_TEXT = 0x0001;        // the text as it is
inline constexpr std::uint32_t DST_PREFIXTEXT = 0x0002;  // "&" underlines the next character
inline constexpr std::uint32_t DSS_NORMAL = 0x0000;
inline constexpr std::uint32_t DSS_DISABLED = 0x0020;    // embossed in the 3-D colours
inline constexpr std::uint32_t DSS_HIDEPREFIX = 0x0200;  // prefix "&" removed, nothing underlined
inline constexpr std::uint32_t DSS_RIGHT = 0x8000;       // right-aligned in the box

// A prefix text taken apart: a single "&" is not drawn and underlines the
// character after it (every such character, not only the first); "&&"
// stands for one "&"; a trailing single "&" is dropped.
struct PrefixText {
  QString Text;           // what is drawn
  QList<int> Underlined;  // indexes into Text of the underlined characters
};
PrefixText ParsePrefixText(const QString& text);

// Where DrawStateA puts a text, in surface pixels: the drawn text, the
// box it is placed in (top-left at (x, y); its size is the given width and
// height, or the drawn text's own size where they are 0), the point at the
// top-left of the drawn text, and one rectangle per underline.
struct StateTextLayout {
  QString Text;
  QRectF Box;
  QPointF TextTopLeft;
  double Baseline = 0;  // y of the base line
  QList<QRectF> Underlines;
};
StateTextLayout LayoutStateText(const Surface& dc, const QString& text, int length, int x, int y, int width,
                                int height, std::uint32_t flags);

// Draws the first `length` characters of `text` (all of them when length
// is 0 or less, or larger than the text) with the top-left of its box at (x, y), in
// the surface's font, without a background box: in the text colour
// (ForeColor), or, with DSS_DISABLED, embossed (a white copy one pixel down
// and to the right under a grey copy). DST_PREFIXTEXT applies the prefix
// rules above; DSS_RIGHT aligns the text to the right of its box. The
// brush and callback of the system call are always 0 here and are left out.
// Returns false when there is no image to draw on.
bool DrawStateA(Surface& dc, const QString& text, int length, int x, int y, int width, int height,
                std::uint32_t flags);

// What reading a pixel outside an image gives; it equals no pixel's colour.
inline constexpr host::Color CLR_INVALID = -1;

// The colour of a pixel as 0x00BBGGRR, or CLR_INVALID outside the image.
host::Color GetPixel(const QImage& image, int x, int y);
host::Color GetPixel(const Surface& dc, int x, int y);

// Fractional to whole: nearest integer, halves to the even neighbour.
int RoundHalfEven(double value);

// "\": integer division that drops the remainder (toward zero); 0 for a
// divisor of 0.
constexpr int IntDiv(int a, int b) { return b == 0 ? 0 : a / b; }

}  // namespace butsam
