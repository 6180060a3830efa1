#include "StateFile.h"

#include <QDir>

#include "cli/BoardState.h"
#include "host/SafeFile.h"
#include "serial/SendLog.h"

namespace serve {

QString StateFilePath(const QString& portName) {
  // systemd's StateDirectory= sets it (a list, when it names several).
  const QString service = qEnvironmentVariable("STATE_DIRECTORY").section(u':', 0, 0);
  const QString folder = QDir::isAbsolutePath(service) ? service
                                                       : serial::SendLogStateFolder() + QStringLiteral("/kalden");
  return folder + u'/' + portName + QStringLiteral(".state");
}

BoardFrames ReadStateFile(const QString& path) {
  // Ten lines of 23 characters: anything much larger is no state file.
  const host::SafeRead read = host::ReadSafeFile(path, 4096);
  if (read.missing)
    return {};
  if (!read.ok()) {
    host::WarnFileIgnored(path, read.why);
    return {};
  }
  BoardFrames frames;
  const QString text = QString::fromUtf8(read.bytes);
  int number = 0;
  for (const QString& line : text.split(u'\n')) {
    ++number;
    if (line.trimmed().isEmpty())
      continue;
    const ParsedLine parsed = ParseUpdateLine(QStringLiteral("frame ") + line);
    if (!parsed.update) {
      host::WarnFileIgnored(path, QStringLiteral("line %1: %2").arg(number).arg(parsed.error));
      return {};
    }
    frames[parsed.update->digit] = line.trimmed();
  }
  return frames;
}

QString WriteStateFile(const QString& path, const BoardFrames& frames) {
  QByteArray text;
  for (const QString& frame : frames)
    if (!frame.isEmpty())
      text += frame.toLatin1() + '\n';
  const auto done = host::ReplaceSafeFile(path, [&](const QByteArray& current) -> std::optional<QByteArray> {
    if (current == text)
      return std::nullopt;
    return text;
  });
  return done ? QString() : done.failure();
}

}  // namespace serve
