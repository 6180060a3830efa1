// Ending the session (SIGTERM at log-out or shut-down, SIGHUP when the
// terminal goes, Ctrl+C) closes the window the way its close box does, so
// the close sequence runs and the position is saved.
#pragma once

class QWidget;

void CloseOnTerminationSignals(QWidget* window);
