// Ending the session (SIGTERM at log-out or shut-down, SIGHUP when the
// terminal goes, Ctrl+C) closes the windows the way their close boxes do, so
// the close sequence runs and the position is saved. Installed before the
// window is made, so a signal during start-up is not lost either: it is
// handled once the event loop runs.
#pragma once

void CloseWindowsOnTerminationSignals();
