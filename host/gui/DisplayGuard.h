// Opening the display without a core dump. When the window system cannot be
// reached (DISPLAY names no server, the platform plugin named is missing),
// Qt prints several lines that advise a reinstall and aborts. While a guard
// lives, Qt's own messages are held back; a fatal one is replaced by one
// clear line, "PROGRAM: cannot open the display :97", and the process ends
// with status 2. Messages held back are printed when the guard ends.
#pragma once

#include <QString>

namespace host {

inline constexpr int ExitNoDisplay = 2;

class DisplayGuard {
 public:
  // argc and argv are the ones the application object is given; `hint` is
  // added to the line (for example what to do instead).
  DisplayGuard(QString program, int argc, char** argv, QString hint = QString());
  ~DisplayGuard();
  DisplayGuard(const DisplayGuard&) = delete;
  DisplayGuard& operator=(const DisplayGuard&) = delete;
};

// The line for a display that cannot be opened, from the arguments, the
// environment and what Qt said before giving up.
QString NoDisplayLine(const QString& program, int argc, char** argv, const QStringList& qtSaid,
                      const QString& hint = QString());

}  // namespace host
