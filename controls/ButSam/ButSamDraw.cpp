// ButSam: composing the face. RedrawButton clears the face and draws it
// again for one state in three layers: the standard or skin face, the state
// picture, the caption. Nothing is kept between two redraws but the record.
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QShowEvent>
#include <algorithm>

#include "controls/ButSam/ButSam.h"
#include "controls/ButSam/Layout.h"
#include "controls/ButSam/draw/Transparent.h"
#include "controls/ButSam/draw/WinDraw.h"
#include "host/gui/Metrics.h"
#include "host/widgets/Shape.h"

using namespace butsam;

bool ButSam::userMode() const {
  // Before the button is placed the ambient values cannot be read, which
  // counts as "not running": no focus look, no tracking.
  return Ambient() != nullptr && Ambient()->UserMode();
}

void ButSam::RedrawButton(qint32 state) {
  // A press that arrives after the pointer left must not show Down.
  if (m.LastMouseEvent == QLatin1String("MouseExit") && state == Down)
    return;
  const bool focus = m.HasFocus;

  // The face is placed in the widget's pixels and drawn, for the screen,
  // at its resolution too.
  m_surface.setDevicePixelRatio(devicePixelRatioF());
  m_surface.Resize(width(), height());
  m_surface.setMaskPicture(nullptr);
  m_surface.setPicture(nullptr);  // also clears the face
  const bool running = userMode();

  state = ApplyToggleRule(m.ButtonStyle, m.ButtonValue, state);

  if (m.ButtonForm == 2 && IsSet(m.SkinUp))
    DrawSkin(state, focus && running);
  else
    DrawStandard(state, focus && running);

  // The skin's own state changes (Disabled, Focus) stay inside the skin.
  const bool pictureDrawn = DrawPicture(state);
  DrawCaption(state, pictureDrawn);

  applyOutline();
  update();
}

void ButSam::DrawStandard(qint32 state, bool focus) {
  m_surface.setBackStyle(BackStyle::Opaque);
  if (state == Up) {
    m_actives->hide();
    focus = false;
  } else if (state == Over) {
    m_actives->show();
  }
  if (m.AllowFocus && focus) {
    const Rect frame{4, 4, RoundHalfEven(width() - 4.0), RoundHalfEven(height() - 4.0)};
    const host::Color old = m_surface.ForeColor();
    m_surface.setForeColor(0);
    DrawFocusRect(m_surface, frame);
    m_surface.setForeColor(old);
  }
  m.ButtonState = state;
}

void ButSam::DrawSkin(qint32 state, bool focus) {
  m.ButtonState = state;
  if (!m.Enabled) {
    state = Disabled;
    m.ButtonState = Disabled;
  } else if (focus && state == Up) {
    state = Focus;  // ButtonState stays Up
  }

  m_surface.setBackStyle(BackStyle::Transparent);
  host::PictureRef skin = m.SkinUp;
  host::PictureRef chosen;
  switch (state) {
    case Down: chosen = m.SkinDown; break;
    case Up: chosen = m.SkinUp; break;
    case Over: chosen = m.SkinOver; break;
    case Disabled: chosen = m.SkinDisabled; break;
    case Focus: chosen = m.SkinFocus; break;
    default: break;
  }
  if (IsSet(chosen))
    skin = chosen;
  m_surface.setPicture(skin);

  if (HasImage(skin)) {
    m_surface.setMaskPicture(skin);
    // HiMetric to twips as the skins were designed: 1.76 HiMetric a twip.
    setOuterSize(skin->Width() / 1.76, skin->Height() / 1.76);
  }
}

void ButSam::setOuterSize(double widthTwips, double heightTwips) {
  const QSize next(RoundHalfEven(widthTwips / host::TwipsPerPixelX()),
                   RoundHalfEven(heightTwips / host::TwipsPerPixelY()));
  if (next == size())
    return;
  resize(next);
  // Qt reports the size change of a hidden widget only when it is shown;
  // the face must take the new size now, as the host reports it at once.
  m_surface.Resize(width(), height());
}

bool ButSam::DrawPicture(qint32 state) {
  if (!m.Enabled)
    state = Disabled;
  host::PictureRef picture = m.Picture;
  host::PictureRef chosen;
  switch (state) {
    case Down: chosen = m.PictureDown; break;
    case Up: chosen = m.Picture; break;
    case Over: chosen = m.PictureOver; break;
    case Disabled: chosen = m.PictureDisabled; break;
    case Focus: chosen = m.PictureFocus; break;
    default: break;
  }
  if (IsSet(chosen))
    picture = chosen;
  m_imgPicture.setPicture(picture);
  if (!m_imgPicture.hasImage())
    return false;

  const int w = m_imgPicture.Width();
  const int h = m_imgPicture.Height();
  const QPoint at = PicturePosition(m.ButtonForm, height(), h, state, m.PictureOffsetX, m.PictureOffsetY);
  m_imgPicture.Left = at.x();
  m_imgPicture.Top = at.y();

  // The picture routines work on the face's pixels; what they change is
  // then carried up to the face at the screen's resolution.
  // Only the part on the face counts: offsets may put a picture far off.
  QRect area;
  QImage before;
  if (m_surface.hasDeviceImage()) {
    const qint64 left = std::max<qint64>(at.x(), 0), top = std::max<qint64>(at.y(), 0);
    const qint64 right = std::min<qint64>(qint64(at.x()) + w, m_surface.ScaleWidth());
    const qint64 bottom = std::min<qint64>(qint64(at.y()) + h, m_surface.ScaleHeight());
    if (right > left && bottom > top)
      area = QRect(int(left), int(top), int(right - left), int(bottom - top));
    before = m_surface.image().copy(area);
  }
  const auto carryUp = qScopeGuard([&] {
    if (!area.isEmpty())
      m_surface.CopyUp(area, before);
  });
  if (m.HighlightPicture && (state == Down || state == Over)) {
    // The scratch surfaces grow to the picture so the silhouette is whole.
    m_pictTempHighlight.Resize(std::max(w, m_pictTempHighlight.ScaleWidth()),
                               std::max(h, m_pictTempHighlight.ScaleHeight()));
    m_pictTempDestination.Resize(std::max(w, m_pictTempDestination.ScaleWidth()),
                                 std::max(h, m_pictTempDestination.ScaleHeight()));
    DrawPictureHighlight(m_imgPicture.surface, m_surface, m_pictTempDestination, m_pictTempHighlight,
                         m.HighlightColor, at.x(), at.y(), 0, 0, w, h);
  } else {
    DrawTransparent(m_surface, m_imgPicture.surface, at, QPoint(0, 0), w, h, m.TransparentColor);
  }
  return true;
}

void ButSam::DrawCaption(qint32 state, bool pictureDrawn) {
  host::Color colour = m.ForeColor;
  if (state == Over || (state == Down && m.LastMouseEvent != QLatin1String("MouseExit")))
    colour = m.HighlightColor;
  m_surface.setForeColor(colour);

  const QString measured = MeasuringText(m.Caption);
  CaptionInput in;
  in.width = width();
  in.height = height();
  in.textWidth = RoundHalfEven(m_surface.TextWidth(measured));
  in.textHeight = RoundHalfEven(m_surface.TextHeight(measured));
  in.state = state;
  in.pictureSet = IsSet(m.Picture);
  in.pictureDrawn = pictureDrawn;
  in.pictureLeft = m_imgPicture.Left;
  in.pictureWidth = m_imgPicture.Width();
  const QPoint at = CaptionPosition(in);

  std::uint32_t flags = DST_PREFIXTEXT;
  if (!m.Enabled)
    flags |= DSS_DISABLED;
  if (m.RightToLeft)
    flags |= DSS_RIGHT;
  DrawStateA(m_surface, m.Caption, int(m.Caption.size()), AddClamped(at.x(), m.CaptionOffsetX),
             AddClamped(at.y(), m.CaptionOffsetY), 0, 0, flags);
}

void ButSam::applyOutline() {
  QRegion outline;
  if (m_surface.backStyle() == BackStyle::Transparent) {
    outline = m_surface.Outline();
    // An empty region would mean "no mask": a see-through face with no
    // outline shows nothing and takes no pointer input.
    if (outline.isEmpty())
      outline = QRegion(-1, -1, 1, 1);
  }
  if (outline.isEmpty()) {
    if (m_hasAppliedMask) {
      clearMask();
      m_hasAppliedMask = false;
      m_appliedMask = QRegion();
    }
    return;
  }
  if (!m_hasAppliedMask || outline != m_appliedMask) {
    setMask(outline);
    m_appliedMask = outline;
    m_hasAppliedMask = true;
  }
}

void ButSam::paintEvent(QPaintEvent* e) {
  QPainter painter(this);
  painter.setClipRegion(e->region());
  // The device image only while it was drawn for this screen; a face drawn
  // for another ratio is shown from its pixels until the next redraw.
  if (m_surface.hasDeviceImage() && m_surface.devicePixelRatio() == devicePixelRatioF())
    painter.drawImage(QPoint(0, 0), m_surface.deviceImage());
  else
    painter.drawImage(0, 0, m_surface.image());
}

void ButSam::resizeEvent(QResizeEvent* e) {
  host::UserControl::resizeEvent(e);
  if (isVisible()) {
    RedrawButton(Up);
  } else {
    // Qt holds back a hidden widget's resize until it is first shown, so
    // this one arrives after loading has drawn the button's last state
    // (ButtonValue 0, say, with Actives shown). Redraw that state, frame
    // and all, rather than undo it.
    const bool activesHidden = m_actives->isHidden();
    RedrawButton(m.ButtonState);
    m_actives->setHidden(activesHidden);
  }
  RaiseNamedEvent(QStringLiteral("Resize"));
  m_actives->setGeometry(0, 0, width(), height());
}

void ButSam::changeEvent(QEvent* e) {
  host::UserControl::changeEvent(e);
  // Disabled or enabled from outside the property: a container's
  // setEnabled, or QWidget::setEnabled reached through a QWidget pointer.
  // Enabled and the face follow what the button really is.
  if (e->type() == QEvent::EnabledChange && isEnabled() != m.Enabled) {
    m.Enabled = isEnabled();
    m_imgPicture.Enabled = m.Enabled;
    if (m.Enabled)
      m.ButtonState = Up;
    RedrawButton(m.ButtonState);
  }
}

void ButSam::showEvent(QShowEvent* e) {
  host::UserControl::showEvent(e);
  if (m.ButtonValue == 0)
    m_actives->show();
}
