// The button's drawing surface: a pixel image that keeps what is drawn on it
// until the next clear, with the colours, font, background picture and mask
// that the face drawing uses. It is not a widget: the button owns one for its
// face (and one each for its picture holder and its two scratch surfaces) and
// copies the face's image to the screen in its paint handler.
//
// How the button's four surfaces are meant to be set up:
// - the face: sized to the client area; BackColor, ForeColor, Font,
//   backStyle, Picture and MaskPicture with MaskColor follow the button;
//   Outline() is its widget mask while the background is transparent.
// - the picture holder: AutoSize on and BackColor following the button's,
//   so that it takes the size of the picture it holds and shows that colour
//   through the picture's see-through pixels; a source only.
// - the two scratch surfaces of the highlight: their design sizes in pixels
//   and their default colours (ForeColor black, BackColor the button face),
//   which the silhouette relies on.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <optional>

#include "host/gui/Colors.h"
#include "host/gui/Font.h"
#include "host/gui/Picture.h"

namespace butsam {

// Opaque: the background colour fills the client area. Transparent: only
// the pixels of the mask picture that differ from the mask colour are shown.
enum class BackStyle { Transparent = 0, Opaque = 1 };

class Surface {
 public:
  Surface();
  Surface(int width, int height);

  // Size in pixels. Negative sizes count as 0 (a surface of no pixels, on
  // which every drawing is clipped away). Resizing keeps what lies inside
  // the new size and fills the new part with BackColor.
  void Resize(int width, int height);
  int ScaleWidth() const { return m_image.width(); }
  int ScaleHeight() const { return m_image.height(); }
  QSize size() const { return m_image.size(); }

  // Fills the surface with BackColor, then draws the background picture (if
  // it has an image) at the top-left corner: everything else drawn is gone.
  void Cls();

  // The screen's device pixels per pixel of the surface. At 1 the surface
  // is its pixel image alone. At any other ratio it also keeps that image
  // at the screen's resolution, for the screen: clearing, the background
  // picture, the focus frame and the caption are drawn there at full
  // resolution, while placement and every pixel routine stay on the pixel
  // image; what those routines change there is carried up with CopyUp.
  // Setting another ratio starts the device image from the pixel image.
  void setDevicePixelRatio(double ratio);
  double devicePixelRatio() const { return m_ratio; }
  bool hasDeviceImage() const { return !m_device.isNull(); }
  // At the device resolution, with its device pixel ratio set; null at 1.
  const QImage& deviceImage() const { return m_device; }
  QImage& deviceImage() { return m_device; }
  // Carries the pixels of `area` that differ from `before` (a copy of that
  // area made before a pixel routine drew there) up to the device image,
  // each as the block of device pixels it covers.
  void CopyUp(const QRect& area, const QImage& before);

  // The pixels, always QImage::Format_RGB32 (null when the size is 0).
  // Drawing routines write here; the widget only reads.
  const QImage& image() const { return m_image; }
  QImage& image() { return m_image; }

  // The background colour used by Cls. Setting it does not erase by itself,
  // and it also becomes the device-context background colour below.
  host::Color BackColor() const { return m_backColor; }
  void setBackColor(host::Color color);

  // The current text colour: captions, and the colour one-bit images turn
  // their 0 pixels into when copied onto this surface.
  host::Color ForeColor() const { return m_foreColor; }
  void setForeColor(host::Color color);

  // The device context's background colour: the colour a one-bit image's 1
  // pixels become when copied onto this surface, and the key colour while a
  // copy from this surface into a one-bit mask is made. Returns the old one.
  // Unlike setBackColor it never changes BackColor.
  host::Color BkColor() const { return m_bkColor; }
  host::Color SetBkColor(host::Color color);

  BackStyle backStyle() const { return m_backStyle; }
  void setBackStyle(BackStyle style);

  // Background picture (nullptr = none). Assigning one clears the surface
  // to it, as Cls does. With AutoSize on, the surface first takes the
  // picture's size in pixels (a picture without image leaves the size).
  const host::PictureRef& Picture() const { return m_picture; }
  void setPicture(host::PictureRef picture);
  bool AutoSize() const { return m_autoSize; }
  void setAutoSize(bool on) { m_autoSize = on; }

  // Mask picture and mask colour, which give the visible outline while the
  // background is transparent. A mask colour of -1 matches no pixel.
  const host::PictureRef& MaskPicture() const { return m_maskPicture; }
  void setMaskPicture(host::PictureRef picture);
  host::Color MaskColor() const { return m_maskColor; }
  void setMaskColor(host::Color color);

  // The visible part of the surface, usable as a widget mask: the whole
  // rectangle while opaque; while transparent, the mask picture's pixels
  // (placed at the top-left corner) that differ from the mask colour, within
  // the surface. That region is empty when there is no mask image: then
  // nothing of the surface is visible (note that QWidget::setMask takes an
  // empty region as "no mask at all").
  QRegion Outline() const;

  // The font of captions and measuring (nullptr = the default font). The
  // very object assigned is kept and read back; a change made to that
  // object later is seen by the next measuring or drawing.
  const host::FontRef& Font() const { return m_font; }
  void setFont(host::FontRef font);

  // The font as drawn here: the host font with its point size turned into
  // whole pixels at the screen's resolution, as the system does.
  QFont qfont() const;
  QFontMetricsF fontMetrics() const;

  // Size in pixels of a text drawn in the font, fractional. A text of
  // several lines ("\n") is as wide as its widest line and as high as all
  // its lines; the empty text is 0 wide and one line high.
  double TextWidth(const QString& text) const;
  double TextHeight(const QString& text) const;

  // One line's height above and below the base line, taken from the font's
  // OS/2 table (usWinAscent, usWinDescent) where it has one, so that a line
  // is as high as the system makes it (13 pixels for Tahoma 8.25 pt).
  // TextHeight of one line is their sum.
  double TextAscent() const;
  double TextDescent() const;

 private:
  void refreshFont() const;

  void rebuildDeviceImage();

  QImage m_image;
  double m_ratio = 1;
  QImage m_device;  // the pixel image at the screen's resolution, or null at 1
  host::Color m_backColor = host::vbButtonFace;
  host::Color m_foreColor = host::vbButtonText;
  host::Color m_bkColor = host::vbButtonFace;
  BackStyle m_backStyle = BackStyle::Opaque;
  host::PictureRef m_picture;
  bool m_autoSize = false;
  host::PictureRef m_maskPicture;
  host::Color m_maskColor = host::vbButtonFace;
  host::FontRef m_font;

  // The resolved font and its metrics, rebuilt when the font object's
  // fields change; the outline is computed again only when its inputs do.
  mutable bool m_fontValid = false;
  mutable host::Font m_fontValue;
  mutable double m_fontDpi = 0;
  mutable QFont m_qfont;
  mutable std::optional<QFontMetricsF> m_metrics;
  mutable double m_ascent = 0;
  mutable double m_descent = 0;
  struct OutlineKey {
    qint64 image = 0;
    host::Color color = 0;
    QSize size;
  };
  mutable bool m_outlineValid = false;
  mutable OutlineKey m_outlineKey;
  mutable QRegion m_outline;
};

}  // namespace butsam
