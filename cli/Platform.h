// What the command-line program asks of the operating system about where
// it runs: whether a window can be shown, the console, the terminal's
// width, a secret taken out of the environment. One implementation per platform, in a file named for it
// (PosixPlatform.cpp), which the build chooses. The board's line is in
// BoardLine.h and serve's input and socket in ServePlatform.h.
#pragma once

#include <QString>

namespace cli {

// Why no window can be shown here ("neither DISPLAY nor WAYLAND_DISPLAY is
// set"), or empty when one can. Asked before the application object is made,
// since Qt would abort there without a display.
QString WhyNoWindowCanBeShown();

// Makes the console show the program's UTF-8 output (the Russian messages)
// as it is written; nothing where terminals take UTF-8 anyway.
void PrepareConsole();

// The width of the terminal that standard output goes to, or 0 when it
// goes elsewhere.
int TerminalColumns();

// Takes the variable name out of the environment once it has been read,
// with its value: on Linux also out of the block the process started with,
// which /proc/PID/environ shows for as long as the process runs and which
// taking it out of the environment alone leaves as it was.
void ForgetEnvironmentVariable(const char* name);

}  // namespace cli
