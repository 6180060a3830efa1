// ButSam: pointer, key, focus and drag-and-drop input, hover tracking by
// polling, and the raising of the sixteen events.
#include <QCursor>
#include <QDrag>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcutEvent>

#include "controls/ButSam/ButSam.h"
#include "controls/ButSam/DragData.h"
#include "controls/ButSam/InputCodes.h"
#include "host/Timer.h"
#include "host/gui/Metrics.h"

using namespace butsam;

void ButSam::RaiseNamedEvent(const QString& name, const QVariantList& a) {
  // Handlers get copies: what they write into an argument stays with them.
  const auto i16 = [&](int i) { return static_cast<qint16>(a.value(i).toInt()); };
  const auto f32 = [&](int i) { return a.value(i).toFloat(); };
  if (name == QLatin1String("Click")) {
    emit Click();
  } else if (name == QLatin1String("KeyDown")) {
    emit KeyDown(i16(0), i16(1));
  } else if (name == QLatin1String("KeyPress")) {
    emit KeyPress(i16(0));
  } else if (name == QLatin1String("KeyUp")) {
    emit KeyUp(i16(0), i16(1));
  } else if (name == QLatin1String("MouseDown")) {
    emit MouseDown(i16(0), i16(1), f32(2), f32(3));
  } else if (name == QLatin1String("MouseMove")) {
    emit MouseMove(i16(0), i16(1), f32(2), f32(3));
  } else if (name == QLatin1String("MouseUp")) {
    emit MouseUp(i16(0), i16(1), f32(2), f32(3));
  } else if (name == QLatin1String("MouseExit") || name == QLatin1String("MouseEnter")) {
    // The pair alternates strictly: a repeated enter or exit is swallowed.
    // A handler may delete the button, so the record is touched only if it lives.
    const QPointer<ButSam> alive(this);
    if (m.LastMouseEvent != name) {
      if (name == QLatin1String("MouseExit"))
        emit MouseExit();
      else
        emit MouseEnter();
    }
    if (alive)
      m.LastMouseEvent = name;
  } else if (name == QLatin1String("Resize")) {
    emit Resize();
  }
}

bool ButSam::event(QEvent* e) {
  if (e->type() == QEvent::Shortcut && m_shortcutId != 0 &&
      static_cast<QShortcutEvent*>(e)->shortcutId() == m_shortcutId) {
    // The access key clicks without touching the look.
    RaiseNamedEvent(QStringLiteral("Click"));
    return true;
  }
  return host::UserControl::event(e);
}

// --- Pointer ---

void ButSam::pointerMoved(qint16 button, qint16 shift, double x, double y) {
  if (userMode() && !m_timer1->Enabled()) {
    m_timer1->setEnabled(true);  // the first movement only starts tracking
  } else if (button == 0) {
    if (m.ButtonState != Over)
      RedrawButton(Over);
  } else if (button == 1) {
    if (m.ButtonState != Down)
      RedrawButton(Down);
  }
  // Both edges count as inside (x = W is one pixel past the last column).
  if (x >= 0 && x <= width() && y >= 0 && y <= height()) {
    RaiseNamedEvent(QStringLiteral("MouseEnter"));
    RaiseNamedEvent(QStringLiteral("MouseMove"),
                    {button, shift, x * host::TwipsPerPixelX(), y * host::TwipsPerPixelY()});
  }
}

void ButSam::mouseMoveEvent(QMouseEvent* e) {
  const QPointF p = e->position();
  pointerMoved(ButtonCode(e->buttons()), ShiftCode(e->modifiers()), p.x(), p.y());
}

void ButSam::Timer1_Timer() {
  const QPoint p = mapFromGlobal(QCursor::pos());
  const bool outside = p.x() < 0 || p.y() < 0 || p.x() > width() || p.y() > height();
  if (!outside)
    return;
  m_timer1->setEnabled(false);
  const QPointer<ButSam> alive(this);
  RaiseNamedEvent(QStringLiteral("MouseExit"));
  if (alive && m.ButtonState != Up)
    RedrawButton(Up);
}

void ButSam::leaveEvent(QEvent* e) {
  host::UserControl::leaveEvent(e);
  // The window system saw the pointer go: look now rather than at the next
  // poll. The check itself decides, so x = W still counts as inside.
  if (m_timer1->Enabled())
    Timer1_Timer();
}

void ButSam::mousePressEvent(QMouseEvent* e) {
  const qint16 b = ButtonCode(e->button());
  if (b == 1) {
    // Written directly: no PropertyChanged, and the frame stays as it is.
    m.ButtonValue = m.ButtonState == Down ? 1 : 0;
    RedrawButton(Down);
  }
  m_clickArmed = e->button() == Qt::LeftButton;
  const QPointF p = e->position();
  RaiseNamedEvent(QStringLiteral("MouseDown"),
                  {b, ShiftCode(e->modifiers()), p.x() * host::TwipsPerPixelX(), p.y() * host::TwipsPerPixelY()});
}

void ButSam::mouseReleaseEvent(QMouseEvent* e) {
  const qint16 b = ButtonCode(e->button());
  if (b == 1)
    RedrawButton(Up);
  const QPointF p = e->position();
  const QPointer<ButSam> alive(this);
  RaiseNamedEvent(QStringLiteral("MouseUp"),
                  {b, ShiftCode(e->modifiers()), p.x() * host::TwipsPerPixelX(), p.y() * host::TwipsPerPixelY()});
  if (!alive)
    return;
  // A click is a left press and release both over the button.
  const bool click = m_clickArmed && e->button() == Qt::LeftButton && rect().contains(p.toPoint());
  if (e->button() == Qt::LeftButton)
    m_clickArmed = false;
  if (click)
    RaiseNamedEvent(QStringLiteral("Click"));
}

// --- Keys and focus ---

void ButSam::keyPressEvent(QKeyEvent* e) {
  const bool keypad = e->modifiers() & Qt::KeypadModifier;
  const qint16 shift = ShiftCode(e->modifiers());
  const QPointer<ButSam> alive(this);
  RaiseNamedEvent(QStringLiteral("KeyDown"), {VirtualKeyCode(e->key(), keypad), shift});
  if (!alive)
    return;
  const int ascii = KeyAsciiOf(e->text());
  if (ascii >= 0)
    RaiseNamedEvent(QStringLiteral("KeyPress"), {ascii});
}

void ButSam::keyReleaseEvent(QKeyEvent* e) {
  if (e->isAutoRepeat())
    return;  // a held key reports KeyDown again and again, KeyUp once
  const bool keypad = e->modifiers() & Qt::KeypadModifier;
  RaiseNamedEvent(QStringLiteral("KeyUp"), {VirtualKeyCode(e->key(), keypad), ShiftCode(e->modifiers())});
}

void ButSam::focusInEvent(QFocusEvent* e) {
  host::UserControl::focusInEvent(e);
  m.HasFocus = true;
  RedrawButton(m.ButtonState);
}

void ButSam::focusOutEvent(QFocusEvent* e) {
  host::UserControl::focusOutEvent(e);
  m.HasFocus = false;
  RedrawButton(m.ButtonState);
}

void ButSam::AmbientChanged(const QString& name) {
  if (name != QLatin1String("DisplayAsDefault"))
    return;
  m.HasFocus = Ambient() && Ambient()->DisplayAsDefault();
  RedrawButton(m.ButtonState);
}

// --- Drag and drop ---

qint32 ButSam::dragOver(const QMimeData* data, qint32 effect, Qt::MouseButtons buttons,
                        Qt::KeyboardModifiers modifiers, QPointF pos, qint16 state) {
  m_dragData = data;
  m_dragButton = ButtonCode(buttons);
  m_dragShift = ShiftCode(modifiers);
  m_dragPos = pos;
  qint16 button = m_dragButton;
  qint16 shift = m_dragShift;
  float x = float(pos.x());
  float y = float(pos.y());
  const QPointer<ButSam> alive(this);
  emit OLEDragOver(data, &effect, &button, &shift, &x, &y, &state);
  if (!alive)
    return effect;
  if (state == 0)
    RedrawButton(Over);  // the drag came in
  else if (state == 1)
    RedrawButton(Up);  // it left
  return effect;
}

void ButSam::dragEnterEvent(QDragEnterEvent* e) {
  const qint32 effect = dragOver(e->mimeData(), DropEffects(e->possibleActions()), e->buttons(), e->modifiers(),
                                 e->position(), 0);
  // Accepted even when nothing may be dropped, so that the leave arrives
  // and takes the Over look away again.
  e->setDropAction(ChosenAction(effect, e->proposedAction(), e->possibleActions()));
  e->accept();
}

void ButSam::dragMoveEvent(QDragMoveEvent* e) {
  const qint32 effect = dragOver(e->mimeData(), DropEffects(e->possibleActions()), e->buttons(), e->modifiers(),
                                 e->position(), 2);
  const Qt::DropAction action = ChosenAction(effect, e->proposedAction(), e->possibleActions());
  if (action == Qt::IgnoreAction) {
    e->ignore();
  } else {
    e->setDropAction(action);
    e->accept();
  }
}

void ButSam::dragLeaveEvent(QDragLeaveEvent* e) {
  e->accept();
  dragOver(m_dragData, vbDropEffectNone, {}, {}, m_dragPos, 1);
  m_dragData = nullptr;
}

void ButSam::dropEvent(QDropEvent* e) {
  // The effect starts as "nothing done": a drop that no handler takes up
  // must not tell the source its data was moved (it would delete it).
  qint32 effect = vbDropEffectNone;
  qint16 button = ButtonCode(e->buttons());
  qint16 shift = ShiftCode(e->modifiers());
  float x = float(e->position().x());
  float y = float(e->position().y());
  m_dragData = nullptr;
  emit OLEDragDrop(e->mimeData(), &effect, &button, &shift, &x, &y);
  const Qt::DropAction action = ChosenAction(effect, e->proposedAction(), e->possibleActions());
  if (action == Qt::IgnoreAction) {
    e->ignore();
  } else {
    e->setDropAction(action);
    e->accept();
  }
}

void ButSam::OLEDrag() {
  const QPointer<ButSam> alive(this);
  auto* data = new DragData([alive](DragData* d, const QString&, qint16 format) {
    if (alive)
      emit alive->OLESetData(d, &format);
  });
  qint32 allowed = vbDropEffectCopy | vbDropEffectMove;
  emit OLEStartDrag(data, &allowed);
  if (!alive) {
    delete data;
    return;
  }
  qint32 effect = vbDropEffectNone;
  if (allowed == vbDropEffectNone) {
    // The handler called the drag off.
    delete data;
    emit OLECompleteDrag(&effect);
    return;
  }
  auto* drag = new QDrag(this);  // Qt deletes it when the drag is over
  drag->setMimeData(data);
  connect(drag, &QDrag::actionChanged, this, [this](Qt::DropAction action) {
    qint32 feedback = DropEffects(action);
    bool defaultCursors = true;
    emit OLEGiveFeedback(&feedback, &defaultCursors);
  });
  const Qt::DropAction result = drag->exec(DropActions(allowed));
  if (!alive)
    return;
  effect = DropEffects(result);
  emit OLECompleteDrag(&effect);
}
