// The window program's message sink: a real modal box, OK only, with the
// application title as caption and the warning icon for the exclamation style.
// A box with details offers them behind a "Подробнее…" button, closed at first.
#pragma once

#include "host/widgets/CaptionWidth.h"

class QWidget;

namespace host {

// Without a parent, a box opens over the active window, or over the
// program's visible main window when none is active.
void InstallMessageBoxSink(QWidget* parent = nullptr);

// The labels of the button that opens and closes a box's details.
inline constexpr char ShowDetailsLabel[] = "Подробнее…";
inline constexpr char HideDetailsLabel[] = "Скрыть подробности";

// Pixels the details button keeps free on each side of the longer of its
// two labels, so that neither touches the button's edge or focus frame.
inline constexpr int DetailsButtonPadding = 12;

}  // namespace host
