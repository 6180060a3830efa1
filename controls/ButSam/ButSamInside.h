// A look inside a button for its tests and benchmarks: the private state of
// its record, its inner parts, and the redraw routine measured on its own.
// Not part of the control's interface; the program never includes it.
#pragma once

#include "controls/ButSam/ButSam.h"

namespace butsam {

struct Inside {
  static qint32 ButtonState(const ButSam& b) { return b.m.ButtonState; }
  static bool HasFocus(const ButSam& b) { return b.m.HasFocus; }
  static QString LastMouseEvent(const ButSam& b) { return b.m.LastMouseEvent; }
  static QChar AccessKey(const ButSam& b) { return b.m_accessKey; }  // null: none
  static const Surface& surface(const ButSam& b) { return b.m_surface; }
  static const PictureHolder& imgPicture(const ButSam& b) { return b.m_imgPicture; }
  static host::Shape* Actives(const ButSam& b) { return b.m_actives; }
  static host::Timer* Timer1(const ButSam& b) { return b.m_timer1; }
  static void RedrawButton(ButSam& b, qint32 state) { b.RedrawButton(state); }
};

}  // namespace butsam
