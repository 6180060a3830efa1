// The one way the programs open a file that a user or another program can
// put in place: the settings store, the port map files, the send log, and
// every state or configuration file to come. Whatever stands at such a
// path (a FIFO, a folder, a device or a link to one, a link into someone
// else's files, a file of a gigabyte) must neither hang the program, nor
// poke a device, nor make root write where the user could not.
//
// The rules, the same for every caller:
// - only a regular file is read or written; anything else is refused with
//   a reason in words ("it is a FIFO, not a regular file");
// - the open never waits (a FIFO with no writer, a line waiting for its
//   carrier), and what was opened is checked again, since it may have been
//   swapped since it was looked at;
// - every link on the way counts, at the path's own name, among its
//   folders, or where another link leads; a link of the caller's own or of
//   root's is followed anywhere, as its owner could read whatever it leads
//   to; another user's only into a file of that user's, for root too.
//   Into the caller's own file or root's it would lead the caller to read
//   what its owner may not, and the program might hand that on (a password
//   sent to the link owner's server). The refusal names the link and its
//   owner;
// - root writes neither through a link of another user's nor into a file
//   that belongs to another user;
// - a read takes at most a bounded number of bytes: a larger file is
//   refused as a whole rather than read in part.
// On Windows no link at the path is followed at all (Win32SafeFile.cpp).
#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "host/Result.h"

namespace host {

// What a read takes at most unless the caller says otherwise: far more than
// any settings file holds by hand, little enough to parse at once.
inline constexpr qint64 SafeReadLimit = 1024 * 1024;

struct SafeRead {
  QByteArray bytes;
  bool missing = false;  // nothing stands at the path (not a failure)
  QString why;           // empty when the file was read (or is missing)
  // The file's mode lets its group or everyone read it (never on Windows,
  // where no such mode is kept), which matters for one that holds a secret.
  bool othersMayRead = false;
  bool ok() const { return why.isEmpty(); }
};

// The whole of the regular file at path, at most limit bytes.
SafeRead ReadSafeFile(const QString& path, qint64 limit = SafeReadLimit);

// The file a write to path would change, by the rules above: path itself,
// or the file its link leads to. exists says whether it is there (a path
// with nothing at it is a place for a new file). Empty why when it may be
// written.
struct SafeTarget {
  QString path;
  bool exists = false;
  QString why;
  bool ok() const { return why.isEmpty(); }
};
SafeTarget SafeWriteTarget(const QString& path);

// Appends bytes in one write (lines of several programs appending at once
// never mix), making the file when it is missing. The file's size after the
// write, or why not.
Result<qint64, QString> AppendSafeFile(const QString& path, const QByteArray& bytes);

// The same, for a file that takes a line at a time for long (a log): kept
// open between appends, by the same rules, and opened again when what
// stands at the path is no longer the file that is open (removed, renamed
// away by a rotation, replaced). On Windows, where an open file cannot be
// renamed by another program's rotation, each append opens it anew.
class SafeAppender {
 public:
  explicit SafeAppender(const QString& path);
  ~SafeAppender();
  SafeAppender(const SafeAppender&) = delete;
  SafeAppender& operator=(const SafeAppender&) = delete;

  const QString& path() const { return m_path; }
  // As AppendSafeFile.
  Result<qint64, QString> append(const QByteArray& bytes);

 private:
  struct Open;
  QString m_path;
  std::unique_ptr<Open> m_open;
};

// Replaces the file at path (a link is followed where the rules allow)
// with what change makes of its bytes; a missing file reads as empty, and
// its folder is made. change returns std::nullopt to leave the file as it
// is. Made under a lock file "<file>.lock" (the wait for another writer is
// bounded, about a second), written beside the file and renamed over it,
// so that a crash leaves the old file or the new one, never a part. A
// file that cannot be read whole (past SafeReadLimit) is left as it is.
// Done (the file left as it is counts), or why not.
Result<void, QString> ReplaceSafeFile(
    const QString& path, const std::function<std::optional<QByteArray>(const QByteArray& current)>& change);

// "nobody (uid 65534)": whose a file is, as a refusal says it (POSIX).
QString OwnerText(unsigned uid);

// "1 MiB" for SafeReadLimit: a byte count as it is said in messages.
QString SizeText(qint64 bytes);

// A file that was refused and passed over, the program going on without
// it. The read that passed it over returns it with its value; the program
// that presents that value says it in one line.
struct IgnoredFile {
  QString path;
  QString why;
  friend bool operator==(const IgnoredFile&, const IgnoredFile&) = default;
};
using IgnoredFiles = QList<IgnoredFile>;

// "kalden: ignoring PATH: WHY", the path in the platform's separators.
QString IgnoredFileLine(const QString& program, const IgnoredFile& file);

// A presenter's memory of the files it has told of, so that a refused file
// read at every open is told once per path and run. Not shared: each
// presenter keeps its own.
class IgnoredFileLines {
 public:
  explicit IgnoredFileLines(QString program) : m_program(std::move(program)) {}
  // The lines of those files whose paths were not told before.
  QStringList take(const IgnoredFiles& files);

 private:
  QString m_program;
  QSet<QString> m_told;
};

}  // namespace host
