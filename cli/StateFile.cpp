/*
 * Turns the boards' frame texts into a small text file, one line per non-empty frame, and back
 * again. Reading puts each line through the update-line parser, which finds the board's digit in
 * the frame itself, so the file need not name the board.
 */
#include "StateFile.h"

#include <QDir>

#include "cli/BoardState.h"
#include "host/SafeFile.h"
#include "serial/SendLog.h"

namespace serve {

QString StateFilePath(const QString& portName) {
  // systemd's StateDirectory= sets it (a list, when it names several).
  const QString service = qEnvironmentVariable("STATE_DIRECTORY").section(u':', 0, 0);
  // An unset variable gives an empty string, which is not absolute, so it takes the fallback too;
  // "/a:/b" gives "/a".
  const QString folder = QDir::isAbsolutePath(service) ? service
                                                       : serial::SendLogStateFolder() + QStringLiteral("/kalden");
  return folder + u'/' + portName + QStringLiteral(".state");
}

host::Result<BoardFrames, QString> ReadStateFile(const QString& path) {
  // Ten lines of 23 characters: anything much larger is no state file.
  const host::SafeRead read = host::ReadSafeFile(path, 4096);
  if (read.missing)
    return BoardFrames{};
  if (!read.ok())
    return host::Failed(read.why);
  BoardFrames frames;
  const QString text = QString::fromUtf8(read.bytes);
  // Blank lines count too, so that an error names the line's true place in the file.
  int number = 0;
  for (const QString& line : text.split(u'\n')) {
    ++number;
    if (line.trimmed().isEmpty())
      continue;
    const ParsedLine parsed = ParseUpdateLine(QStringLiteral("frame ") + line);
    if (!parsed.update)
      return host::Failed(QStringLiteral("line %1: %2").arg(number).arg(parsed.error));
    // When two lines are for the same board, the later one stays.
    frames[parsed.update->digit] = line.trimmed();
  }
  return frames;
}

host::Result<void, QString> WriteStateFile(const QString& path, const BoardFrames& frames) {
  QByteArray text;
  for (const QString& frame : frames)
    if (!frame.isEmpty())
      text += frame.toLatin1() + '\n';
  return host::ReplaceSafeFile(path, [&](const QByteArray& current) -> std::optional<QByteArray> {
    if (current == text)
      return std::nullopt;
    return text;
  });
}

}  // namespace serve
