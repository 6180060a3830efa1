// Modal message boxes of the window. The box itself is drawn by whatever sink
// is installed: the window program installs a real modal box, tests a
// recording one (tests/support/RecordingSink.h); without one a box is
// printed to standard error.
#pragma once

#include <QString>
#include <functional>

namespace host {

inline constexpr char AppTitle[] = "KALDEN SEND";

enum MsgBoxStyle : int {
  vbOKOnly = 0,        // OK button, no icon
  vbExclamation = 48,  // OK button, warning icon
};

// details is what the box offers behind its "Подробнее…" button, closed until
// the user opens it: the cause of a failure in the words a technician needs.
// It is empty for a box that has nothing more to say.
using MessageSink = std::function<void(const QString& text, int style, const QString& details)>;

// Shows the text with the caption AppTitle and returns when the user closed it.
void MsgBox(const QString& text, int style = vbOKOnly, const QString& details = {});

// Replaces the sink; returns the previous one. An empty sink restores the
// fallback, which prints "KALDEN SEND: text" to standard error, and the
// details, when there are any, on a line of their own under it.
MessageSink SetMessageSink(MessageSink sink);

}  // namespace host
