// How wide a window must be for a window manager to show its whole caption.
#pragma once

class QString;

namespace host {

// Pixels a window has beside its caption's own width, for a window manager's
// icon, buttons and borders.
inline constexpr int CaptionRoom = 150;

// The caption's width in a bold title font, as window managers draw it,
// plus CaptionRoom: a window this wide shows its caption whole.
int WidthForCaption(const QString& caption);

}  // namespace host
