#include "SendLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

#include "host/SafeFile.h"
#include "serial/EscapedText.h"

namespace serial {
namespace {

QString plainField(const QString& text) {
  return text.isEmpty() ? QStringLiteral("-") : EscapeText(text, QStringLiteral(" "));
}

host::Failed<QString> unwritable(const QString& path, const QString& why) {
  return host::Failed(QStringLiteral("cannot write the send log %1: %2").arg(QDir::toNativeSeparators(path), why));
}

// Past the cap the log becomes the older file. Another process may be doing
// the same: the lock keeps two of them from both renaming, and whoever gets
// it second sees the small new file and leaves it.
void rotateIfFull(const QString& path) {
  // QLockFile reads a lock file it finds with a plain open: whatever stands
  // there must be a regular file (or nothing) first.
  if (!host::SafeWriteTarget(path + QStringLiteral(".lock")).ok())
    return;
  QLockFile lock(path + QStringLiteral(".lock"));
  lock.setStaleLockTime(10000);
  if (!lock.tryLock(0))
    return;
  if (QFileInfo(path).size() <= SendLogCap)
    return;
  const QString older = path + QStringLiteral(".1");
  QFile::remove(older);
  QFile::rename(path, older);
}

}  // namespace

QString SendLogPath() { return SendLogStateFolder() + QStringLiteral("/kalden/send.log"); }

QString FormatSendRecord(const SendRecord& r) {
  // Local time with its offset, so that lines stay in order across a change
  // of summer time and read right from another time zone.
  const QDateTime now = QDateTime::currentDateTime();
  const QString time = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
  return QStringLiteral("%1 %2 %3 %4 [%5] %6/%7 %8")
      .arg(time, plainField(r.program), plainField(r.portName), plainField(r.device),
           EscapeText(r.frameText, QStringLiteral("[]")))
      .arg(r.written)
      .arg(r.due)
      .arg(EscapeText(r.result, QString()));
}

std::optional<SendRecord> ParseSendRecord(const QString& line) {
  static const QRegularExpression form(
      QStringLiteral("^(\\S+) (\\S+) (\\S+) (\\S+) \\[([^\\]]*)\\] (\\d+)/(\\d+) (.*)$"));
  const QRegularExpressionMatch m = form.match(line);
  if (!m.hasMatch())
    return std::nullopt;
  auto plain = [](const QString& f) { return f == QLatin1String("-") ? QString() : UnescapeText(f); };
  SendRecord r;
  r.program = plain(m.captured(2));
  r.portName = plain(m.captured(3));
  r.device = plain(m.captured(4));
  r.frameText = UnescapeText(m.captured(5));
  r.written = m.captured(6).toInt();
  r.due = m.captured(7).toInt();
  r.result = UnescapeText(m.captured(8));
  return r;
}

SendLogTarget& ProcessSendLog() {
  static SendLogTarget log;
  return log;
}

QString SendLogFailureLine(const QString& program, const QString& why) {
  return QStringLiteral("%1: %2 (sending goes on without it)").arg(program, why);
}

host::Result<void, QString> AppendSendRecord(const SendRecord& record, SendLogTarget& log) {
  const QString path = log.path.isEmpty() ? SendLogPath() : log.path;
  const QByteArray line = (FormatSendRecord(record) + u'\n').toUtf8();
  // One write in append mode: lines of several programs writing at once
  // never mix. Through the safe open: a FIFO or a device by the log's name
  // must neither hang a send nor take its lines.
  // Kept open between lines; the folder is looked at only when it is
  // opened again.
  std::lock_guard lock(log.mutex);
  if (!log.file || log.file->path() != path) {
    const QString folder = QFileInfo(path).path();
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder))
      return unwritable(path, QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(folder)));
    log.file = std::make_unique<host::SafeAppender>(path);
  }
  host::Result<qint64, QString> appended = log.file->append(line);
  if (!appended) {
    // The folder went with the file: made again once.
    const QString folder = QFileInfo(path).path();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
      appended = log.file->append(line);
  }
  if (!appended)
    return unwritable(path, appended.failure());
  if (*appended > SendLogCap)
    rotateIfFull(path);
  return host::Done{};
}

QString SendResultText(int written, int due, const PortFailure& failure) {
  using Cause = PortFailure::Cause;
  if (due > 0 && written == due)
    return QStringLiteral("sent");
  switch (failure.cause) {
    case Cause::NoMapping: return QStringLiteral("no device mapped");
    case Cause::NoDevice: return QStringLiteral("no such device");
    case Cause::PermissionDenied: return QStringLiteral("permission denied");
    case Cause::InUse: return QStringLiteral("port in use");
    case Cause::OpenFailed: return QStringLiteral("cannot open");
    case Cause::NotATerminal: return QStringLiteral("not a serial device");
    case Cause::BadSettings:
    case Cause::SettingsRefused: return QStringLiteral("line settings refused");
    case Cause::ConversionFailed: return QStringLiteral("frame text does not convert");
    case Cause::NotOpen: return QStringLiteral("port not open");
    case Cause::DeviceGone: return QStringLiteral("port gone");
    case Cause::WriteTimedOut: return QStringLiteral("timed out");
    case Cause::WriteFailed: return QStringLiteral("write failed");
    case Cause::Interrupted: return QStringLiteral("interrupted");
    case Cause::None: break;
  }
  if (due == 0)
    return QStringLiteral("empty frame");
  return QStringLiteral("short write");
}

host::Result<void, QString> LogSend(const QString& program, const QString& portName, const QString& frameText,
                                    int written, int due, const PortFailure& f, SendLogTarget& log) {
  return AppendSendRecord({program, portName, f.device, frameText, written, due, SendResultText(written, due, f)},
                          log);
}

SendLogLines ReadSendLog(int tail) {
  const QString path = SendLogPath();
  SendLogLines log;
  for (const QString& file : {path + QStringLiteral(".1"), path}) {
    // A file rolls once it is past the cap, so one holds the cap and a line
    // at most; the bound leaves room for a long line.
    const host::SafeRead read = host::ReadSafeFile(file, 2 * SendLogCap);
    if (!read.ok())
      log.passedOver.append({file, read.why});
    log.lines += QString::fromUtf8(read.bytes).split(u'\n', Qt::SkipEmptyParts);
  }
  if (tail >= 0 && log.lines.size() > tail)
    log.lines = log.lines.mid(log.lines.size() - tail);
  return log;
}

}  // namespace serial
