// The program's standard streams as the platform needs them to carry
// Russian text whole. One implementation per platform
// (PosixConsole.cpp, Win32Console.cpp), which the build chooses.
#pragma once

#include <QIODevice>
#include <memory>

namespace cli {

enum class StandardStream { Output, Error };

// Where a QTextStream writes that stream's UTF-8 text: passed on as it is to
// a pipe or a file; on a Windows console written as UTF-16 through
// WriteConsoleW, which shows it whatever the console's code page.
std::unique_ptr<QIODevice> OpenStandardStream(StandardStream which);

}  // namespace cli
