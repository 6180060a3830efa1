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

#include "host/Result.h"
#include "protocol/BoardFrame.h"

namespace serve {

using BoardFrames = std::array<QString, protocol::AddressCount>;  // the frame text of each board, empty when none

QString StateFilePath(const QString& portName);

// The frames kept at path; a missing file holds none. A file that is not a
// regular file or holds anything but frame lines is refused as a whole,
// with why, so that a damaged file changes nothing: the caller goes on
// without it and tells of it.
host::Result<BoardFrames, QString> ReadStateFile(const QString& path);

// Replaces the file with frames (written beside it and renamed over it);
// done, or why not.
host::Result<void, QString> WriteStateFile(const QString& path, const BoardFrames& frames);

}  // namespace serve
