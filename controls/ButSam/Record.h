// The skinned button's record: its private state, one field per stored
// property (in the order of the control's interface), the numbering of its
// visual states, and the hidden picture holder it draws state pictures from.
#pragma once

#include <QString>
#include <QtGlobal>

#include "controls/ButSam/draw/Surface.h"
#include "host/gui/Colors.h"
#include "host/gui/Font.h"
#include "host/gui/Picture.h"

namespace butsam {

// The visual states. A state is a plain Long: callers may request values
// outside this list, which the drawing treats as "no particular picture".
enum State : qint32 {
  Down = 0,      // pressed; for the toggle style: switched on
  Up = 1,        // normal, pointer not over the button
  Over = 2,      // pointer over the button, not pressed
  Disabled = 3,  // the disabled look
  Focus = 4,     // only inside the skin drawing: Up with the focus look
};

// Every field starts zero, empty or none; the property layer then assigns
// the values of creation or loading.
struct Record {
  QString LastMouseEvent;  // "MouseEnter", "MouseExit" or empty
  qint32 ButtonState = 0;  // state of the last completed face drawing
  bool HasFocus = false;   // focus look wanted (input focus or default button)
  bool AllowDefault = false;
  bool AllowFocus = false;
  qint32 ButtonForm = 0;
  host::Color BackColor = 0;
  QString Caption;
  qint32 CaptionOffsetX = 0;  // pixels
  qint32 CaptionOffsetY = 0;  // pixels
  bool Enabled = false;
  host::Color ForeColor = 0;
  host::FontRef Font;
  host::Color HighlightColor = 0;
  bool HighlightPicture = false;
  host::PictureRef MouseIcon;
  qint32 MousePointer = 0;
  qint32 OLEDropMode = 0;
  host::PictureRef Picture;
  host::PictureRef PictureDisabled;
  host::PictureRef PictureDown;
  host::PictureRef PictureFocus;
  qint32 PictureOffsetX = 0;  // pixels
  qint32 PictureOffsetY = 0;  // pixels
  host::PictureRef PictureOver;
  bool RightToLeft = false;
  host::PictureRef SkinDisabled;
  host::PictureRef SkinDown;
  host::PictureRef SkinFocus;
  host::PictureRef SkinOver;
  host::PictureRef SkinUp;
  qint32 ButtonStyle = 0;
  QString ToolTipText;
  host::Color TransparentColor = 0;
  qint32 ButtonValue = 0;
  qint32 WhatsThisHelpID = 0;
};

// A picture property is "set" when it holds an object, even one without an
// image; it "has an image" only when that object carries pixels.
inline bool IsSet(const host::PictureRef& p) { return p != nullptr; }
inline bool HasImage(const host::PictureRef& p) { return p && p->hasImage(); }

// imgPicture: the hidden holder of the current state's picture. It is a
// source only; what the user sees is the copy drawn on the face. Its pixels
// live in a surface that takes the picture's size and lays see-through
// pixels over the holder's background colour.
struct PictureHolder {
  PictureHolder() { surface.setAutoSize(true); }

  Surface surface;
  host::PictureRef Picture;  // what it holds now
  int Left = 0;              // client pixels of the face where it is drawn
  int Top = 0;
  bool Enabled = true;
  bool RightToLeft = false;
  qint16 MousePointer = 0;
  host::PictureRef MouseIcon;
  QString ToolTipText;
  qint32 WhatsThisHelpID = 0;

  void setPicture(host::PictureRef p) {
    Picture = p;
    surface.setPicture(std::move(p));
  }
  bool hasImage() const { return HasImage(Picture); }
  // The picture's size in pixels (0 without image).
  int Width() const { return hasImage() ? Picture->image().width() : 0; }
  int Height() const { return hasImage() ? Picture->image().height() : 0; }
};

}  // namespace butsam
