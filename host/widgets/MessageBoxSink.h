// The window program's message sink: a real modal box, OK only, with the
// application title as caption and the warning icon for the exclamation style.
// A box with details offers them behind a "Подробнее…" button, closed at first.
#pragma once

class QWidget;

namespace host {

// Without a parent, a box opens over the active window, or over the
// program's visible main window when none is active.
void InstallMessageBoxSink(QWidget* parent = nullptr);

// Pixels a box has beside its caption's own width, for a window manager's
// icon, buttons and borders.
inline constexpr int CaptionRoom = 150;

// The labels of the button that opens and closes a box's details.
inline constexpr char ShowDetailsLabel[] = "Подробнее…";
inline constexpr char HideDetailsLabel[] = "Скрыть подробности";

}  // namespace host
