// What serve last sent to each board of its line, kept on disk so that a
// restarted serve (a service after a reboot or a crash) knows what every
// board shows. One line per board, the frame text as the socket's "frame"
// line takes it, so that a user can read it:
//   FF D3 02 00 78 00 FA FD
// The file is $STATE_DIRECTORY/COM5.state when systemd gives the service a
// state folder, $XDG_STATE_HOME/kalden/COM5.state otherwise (beside the
// send log), and it is read and replaced through the one safe open.
#pragma once

#include <QString>
#include <array>

namespace serve {

using BoardFrames = std::array<QString, 10>;  // the frame text of each board, empty when none

QString StateFilePath(const QString& portName);

// The frames kept at path. A missing file holds none; a file that is not a
// regular file or holds anything but frame lines is passed over as a whole
// (told once, as every refused file is), so a damaged file changes nothing.
BoardFrames ReadStateFile(const QString& path);

// Replaces the file with frames (written beside it and renamed over it);
// empty when done, or why not.
QString WriteStateFile(const QString& path, const BoardFrames& frames);

}  // namespace serve
