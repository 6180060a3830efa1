// The window program's message sink: a real modal box, OK only, with the
// application title as caption and the warning icon for the exclamation style.
// A box with details offers them behind a "Подробнее…" button, closed at first.
#pragma once

class QWidget;

namespace host {

void InstallMessageBoxSink(QWidget* parent = nullptr);

// The labels of the button that opens and closes a box's details.
inline constexpr char ShowDetailsLabel[] = "Подробнее…";
inline constexpr char HideDetailsLabel[] = "Скрыть подробности";

}  // namespace host
