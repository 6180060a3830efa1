// ButSam: the program's own push button that draws its whole face itself,
// from plain colours or from per-state pictures and whole-button skins, with
// a highlight colour, a focus frame, hover tracking and a toggle mode.
//
// Every property assignment stores the value, hands it to the inner parts
// (the face surface first, then the picture holder imgPicture), redraws
// where it changes the look and then reports PropertyChanged. Events are Qt
// signals raised synchronously: handlers run before the raising call
// returns. The pointer, key and mouse events pass copies; the six
// drag-and-drop events pass pointers to the variables the button goes on
// using, so that a handler's change (an Effect, say) takes effect.
#pragma once

#include <QMimeData>
#include <QPointer>
#include <QRegion>
#include <QString>

#include "controls/ButSam/Record.h"
#include "controls/ButSam/draw/Surface.h"
#include "host/Timer.h"
#include "host/widgets/Shape.h"
#include "host/widgets/UserControl.h"

namespace butsam {
struct Inside;
}

class ButSam : public host::UserControl {
  Q_OBJECT
 public:
  // The real period of Timer1's pointer polling. The design's 1 ms was
  // never what a desktop timer delivered (about 15.6 ms on the hosts this
  // button comes from), and every wake-up costs a process resting on the
  // button some 0.1 to 0.3 ms of processor time. The window system's own
  // leave notification runs the same check at once, so the poll is only
  // the safety net for exits it does not report (the pointer leaving with
  // a mouse button held): 100 ms keeps that case prompt and a pointer
  // resting on the button at ten cheap wake-ups a second.
  static constexpr int TrackingInterval = 100;

  explicit ButSam(QWidget* parent = nullptr);
  ~ButSam() override;

  // --- Properties, in the order of the control's interface ---
  bool AllowDefault() const { return m.AllowDefault; }
  void setAllowDefault(bool NewValue);
  bool AllowFocus() const { return m.AllowFocus; }
  void setAllowFocus(bool NewValue);
  qint32 ButtonForm() const { return m.ButtonForm; }
  void setButtonForm(qint32 NewValue);
  host::Color BackColor() const { return m.BackColor; }
  void setBackColor(host::Color NewValue);
  QString Caption() const { return m.Caption; }
  void setCaption(const QString& NewValue);
  qint32 CaptionOffsetX() const { return m.CaptionOffsetX; }
  void setCaptionOffsetX(qint32 NewValue);
  qint32 CaptionOffsetY() const { return m.CaptionOffsetY; }
  void setCaptionOffsetY(qint32 NewValue);
  bool Enabled() const { return m.Enabled; }
  void setEnabled(bool NewValue);  // hides QWidget::setEnabled on purpose
  host::Color ForeColor() const { return m.ForeColor; }
  void setForeColor(host::Color NewValue);
  host::FontRef Font() const { return m.Font; }
  void setFont(host::FontRef NewValue);
  host::Color HighlightColor() const { return m.HighlightColor; }
  void setHighlightColor(host::Color NewValue);
  bool HighlightPicture() const { return m.HighlightPicture; }
  void setHighlightPicture(bool NewValue);
  // Read-only handles: stable, distinct, non-zero numbers of our own for
  // the life of the button (there is no device context or window handle
  // to give out here).
  qint32 hDC() const { return m_handle + 1; }
  qint32 HWND() const { return m_handle; }
  host::PictureRef MouseIcon() const { return m.MouseIcon; }
  void setMouseIcon(host::PictureRef NewValue);
  qint32 MousePointer() const { return m.MousePointer; }
  // Stores the value, then throws host::PropertyTypeError ("Overflow") when
  // it does not fit the 16-bit pointer shape of the surface.
  void setMousePointer(qint32 NewValue);
  qint32 OLEDropMode() const { return m.OLEDropMode; }
  void setOLEDropMode(qint32 NewValue);
  host::PictureRef Picture() const { return m.Picture; }
  void setPicture(host::PictureRef NewValue);
  host::PictureRef PictureDisabled() const { return m.PictureDisabled; }
  void setPictureDisabled(host::PictureRef NewValue);
  host::PictureRef PictureDown() const { return m.PictureDown; }
  void setPictureDown(host::PictureRef NewValue);
  host::PictureRef PictureFocus() const { return m.PictureFocus; }
  void setPictureFocus(host::PictureRef New_PictureFocus);
  qint32 PictureOffsetX() const { return m.PictureOffsetX; }
  void setPictureOffsetX(qint32 NewValue);
  qint32 PictureOffsetY() const { return m.PictureOffsetY; }
  void setPictureOffsetY(qint32 NewValue);
  host::PictureRef PictureOver() const { return m.PictureOver; }
  void setPictureOver(host::PictureRef New_PictureOver);
  bool RightToLeft() const { return m.RightToLeft; }
  void setRightToLeft(bool NewValue);
  host::PictureRef SkinDisabled() const { return m.SkinDisabled; }
  void setSkinDisabled(host::PictureRef NewValue);
  host::PictureRef SkinDown() const { return m.SkinDown; }
  void setSkinDown(host::PictureRef NewValue);
  host::PictureRef SkinFocus() const { return m.SkinFocus; }
  void setSkinFocus(host::PictureRef NewValue);
  host::PictureRef SkinOver() const { return m.SkinOver; }
  void setSkinOver(host::PictureRef NewValue);
  host::PictureRef SkinUp() const { return m.SkinUp; }
  void setSkinUp(host::PictureRef NewValue);
  qint32 ButtonStyle() const { return m.ButtonStyle; }
  void setButtonStyle(qint32 NewValue);
  QString ToolTipText() const { return m.ToolTipText; }
  void setToolTipText(const QString& NewValue);
  host::Color TransparentColor() const { return m.TransparentColor; }
  void setTransparentColor(host::Color NewValue);
  qint32 ButtonValue() const { return m.ButtonValue; }
  void setButtonValue(qint32 NewValue);
  qint32 WhatsThisHelpID() const { return m.WhatsThisHelpID; }
  void setWhatsThisHelpID(qint32 NewValue);

  // --- Persistence (the host's calls) ---
  void InitProperties() override;
  // Throws host::PropertyTypeError when a stored value does not fit its
  // property; the properties read before it keep their new values.
  void ReadProperties(const host::PropertyBag& bag) override;
  void WriteProperties(host::PropertyBag& bag) const override;

  // --- Methods ---
  void ClearHighlight();  // redraws the current state, removing DrawHighlight's frame
  void DrawHighlight();   // dotted frame round the whole face; twice removes it
  void Refresh();         // shows the face on the screen at once
  void OLEDrag();         // starts a drag with the button as its source

  QSize sizeHint() const override;

 signals:
  void Click();
  void KeyDown(qint16 KeyCode, qint16 Shift);
  void KeyPress(qint16 KeyAscii);
  void KeyUp(qint16 KeyCode, qint16 Shift);
  void MouseDown(qint16 Button, qint16 Shift, float X, float Y);
  void MouseEnter();
  void MouseExit();
  void MouseMove(qint16 Button, qint16 Shift, float X, float Y);
  void MouseUp(qint16 Button, qint16 Shift, float X, float Y);
  void OLECompleteDrag(qint32* Effect);
  void OLEDragDrop(const QMimeData* Data, qint32* Effect, qint16* Button, qint16* Shift, float* X, float* Y);
  void OLEDragOver(const QMimeData* Data, qint32* Effect, qint16* Button, qint16* Shift, float* X, float* Y,
                   qint16* State);
  void OLEGiveFeedback(qint32* Effect, bool* DefaultCursors);
  void OLESetData(QMimeData* Data, qint16* DataFormat);
  void OLEStartDrag(QMimeData* Data, qint32* AllowedEffects);
  void Resize();

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void AmbientChanged(const QString& name) override;

 private:
  // Tests and benchmarks look inside through ButSamInside.h.
  friend struct butsam::Inside;

  // Draws the whole face in the given state and keeps that state in
  // ButtonState.
  void RedrawButton(qint32 state);

  // Drawing (the face is composed again from the record on every call).
  void DrawStandard(qint32 state, bool focus);
  void DrawSkin(qint32 state, bool focus);
  bool DrawPicture(qint32 state);  // true when a picture was drawn
  void DrawCaption(qint32 state, bool pictureDrawn);
  void setOuterSize(double widthTwips, double heightTwips);
  void applyOutline();
  bool userMode() const;

  // Events 1 to 9 and 16 with copies of their arguments.
  void RaiseNamedEvent(const QString& name, const QVariantList& arguments = {});
  void Timer1_Timer();
  void pointerMoved(qint16 button, qint16 shift, double x, double y);

  // What every assignment shares: store the value, do what the property
  // also does (hand it to the inner parts, the surface first), redraw with
  // ButtonState or not at all, then tell the host.
  enum class Redraw { Current, None };
  template <typename T, typename AlsoDoes>
  void assign(T& field, const T& value, const QString& name, Redraw redraw, AlsoDoes alsoDoes);
  template <typename T>
  void assign(T& field, const T& value, const QString& name, Redraw redraw);

  // Inner parts the assignments reach.
  void applyAccessKey(const QString& caption);
  void applyCursor();

  // One drag-over notification: raises OLEDragOver with `state` and
  // returns the Effect the handlers left.
  qint32 dragOver(const QMimeData* data, qint32 effect, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                  QPointF pos, qint16 state);

  butsam::Record m;
  butsam::Surface m_surface;  // the face
  butsam::PictureHolder m_imgPicture;
  butsam::Surface m_pictTempHighlight;    // silhouette work surface
  butsam::Surface m_pictTempDestination;  // silhouette mask
  host::Shape* m_actives = nullptr;
  host::Timer* m_timer1 = nullptr;

  qint32 m_handle = 0;
  QChar m_accessKey;
  int m_shortcutId = 0;
  bool m_clickArmed = false;  // a left press began on the button
  bool m_hasAppliedMask = false;
  QRegion m_appliedMask;
  // The last drag over the button, for the leave notification, which
  // carries no data of its own.
  QPointer<const QMimeData> m_dragData;
  qint16 m_dragButton = 0;
  qint16 m_dragShift = 0;
  QPointF m_dragPos;
};
