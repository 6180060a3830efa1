// The skinned button's placement rules, as plain functions of numbers so that
// the face drawing and its tests share one statement of them: the toggle
// rule, where the state picture and the caption go, which text is measured,
// and which character of a caption becomes the access key.
#pragma once

#include <QChar>
#include <QPoint>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace butsam {

// a + b held to the int range. The offsets are stored Longs that nothing
// checks, so a far-off value must give a far-off place, clipped away like
// any other, never an overflow that wraps it round onto the face.
int AddClamped(qint64 a, qint64 b);

// The state a redraw really draws: a toggle button (style 1) that is
// switched on (value 0) always shows Down; one switched off shows Over for
// an Over request and Up for everything else. Other styles draw the
// request unchanged.
qint32 ApplyToggleRule(qint32 buttonStyle, qint32 buttonValue, qint32 requested);

// Top-left corner of the state picture on a face of height `height` pixels.
// The skin form (2) starts at the left edge and may touch the top; the
// plain face keeps a 6-pixel margin. A press moves it 1 pixel down-right.
QPoint PicturePosition(qint32 buttonForm, double height, int pictureHeight, qint32 state, int offsetX,
                       int offsetY);

// The caption with its first "&" removed: the text whose size places it.
QString MeasuringText(const QString& caption);

// What the caption placement needs to know about the state picture.
struct CaptionInput {
  double width = 0;   // face width W in pixels
  double height = 0;  // face height H in pixels
  int textWidth = 0;  // measured caption, rounded
  int textHeight = 0;
  qint32 state = 1;
  bool pictureSet = false;  // the Picture property holds an object
  bool pictureDrawn = false;
  int pictureLeft = 0;  // where it was drawn, and its width
  int pictureWidth = 0;
};

// Top-left corner of the caption before its offsets are added: centred on
// the face, or in the strip right of a drawn picture; a press moves it.
QPoint CaptionPosition(const CaptionInput& in);

// The access key a new caption asks for: the character after the first
// single "&" ("&&" is a literal ampersand and skipped). std::nullopt when
// the caption names none, so the previous key stays; a null QChar when the
// caption ends in a single "&", which clears it.
std::optional<QChar> AccessKeyFromCaption(const QString& caption);

}  // namespace butsam
