// INI files on disk, read and replaced with the care a settings file needs:
// a read goes through the safe open (SafeFile.h: a regular file only, never
// blocking, at most SafeReadLimit bytes); a change is made under a lock
// file, written to a temporary copy and renamed over the file, and refuses
// to replace anything the safe open refuses.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "host/IniText.h"

#include "host/Result.h"

namespace host {

// The per-user configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, otherwise $HOME/.config; or why there is none (HOME unset or empty).
Result<QString, QString> ConfigFolder();

// The INI text of the file at path (an empty text when there is no file),
// or why it was not read: it is not a regular file (a folder, FIFO, device
// or socket), or it is larger than SafeReadLimit, or it cannot be read.
// The parsed text, or the refusal, is kept while the file stays unchanged.
Result<std::shared_ptr<const IniText>, QString> ReadIniFile(const QString& path);

// Reads the file at path (a missing file reads as empty), lets edit change
// the text and, when it returns true, replaces the file with the result.
// A link is followed where the safe open allows: the file it points at is
// replaced and the link stays. A file that cannot be read whole (past
// SafeReadLimit, say) is left as it is.
// The wait for another writer's lock is bounded (about a second). Done, or
// why the file was not written.
Result<void, QString> EditIniFile(const QString& path, const std::function<bool(IniText&)>& edit);

}  // namespace host
