// The send log: one line per send, from the window and from the command-line
// program, appended to $XDG_STATE_HOME/kalden/send.log so that "what did the
// board get at 14:03" can be answered afterwards. Writing the log never fails
// a send: a log that cannot be written is a failure the sender's program
// tells of, once.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>

#include "host/SafeFile.h"
#include "serial/PortFailure.h"

namespace serial {

struct SendRecord {
  QString program;    // "window", "send", "serve", "identify"
  QString portName;   // "COM5"
  QString device;     // "/dev/ttyUSB0", empty when the name maps to none
  QString frameText;  // the text handed to the port, as it was
  int written = 0;    // bytes that went out
  int due = 0;        // bytes the text converts to
  QString result;     // "sent", or the cause
};

// The log file: $XDG_STATE_HOME/kalden/send.log (default
// ~/.local/state/kalden/send.log), %LOCALAPPDATA%\kalden\send.log on Windows.
QString SendLogPath();

// The per-user folder for state kept between runs, where the log lives:
// one definition per platform (PosixSendLog.cpp, Win32SendLog.cpp).
QString SendLogStateFolder();

// When the log grows past this many bytes it becomes send.log.1 (replacing
// the older one) and a new one starts.
inline constexpr qint64 SendLogCap = 1024 * 1024;

// One line for the record, without the line end.
QString FormatSendRecord(const SendRecord& record);

// Reads a line written by FormatSendRecord back; std::nullopt for anything
// else.
std::optional<SendRecord> ParseSendRecord(const QString& line);

// Where one writer logs: the file (found once, when the writer starts, or
// at each append). A thread that logs through its own touches nothing
// shared.
struct SendLogTarget {
  SendLogTarget() = default;
  explicit SendLogTarget(QString logPath) : path(std::move(logPath)) {}

  QString path;  // empty: SendLogPath() at each append
  // The file, kept open between lines.
  std::mutex mutex;
  std::unique_ptr<host::SafeAppender> file;
};

// The target of the process's own sends.
SendLogTarget& ProcessSendLog();

// Appends the record with the current local time. Never throws and never
// waits on a lock; when the log cannot be written, why ("cannot write the
// send log PATH: WHY"), which the sender's program tells its user: a send
// goes on without its log.
// The line a sender's program says of such a failure, once a run:
// "PROGRAM: cannot write the send log PATH: WHY (sending goes on without it)".
QString SendLogFailureLine(const QString& program, const QString& why);

host::Result<void, QString> AppendSendRecord(const SendRecord& record, SendLogTarget& log = ProcessSendLog());

// The result word of a send: "sent" when every byte due went out, otherwise
// what the port module met ("port in use", "port gone", ...).
QString SendResultText(int written, int due, const PortFailure& failure);

// Logs a send; the device and the cause come from the failure record (one
// with no cause, holding the device, for a frame that went out).
host::Result<void, QString> LogSend(const QString& program, const QString& portName, const QString& frameText,
                                    int written, int due, const PortFailure& failure,
                                    SendLogTarget& log = ProcessSendLog());

// What a read of the log gives: its lines, and the files of it that were
// refused (a FIFO, a file far past the cap) and read as empty.
struct SendLogLines {
  QStringList lines;
  host::IgnoredFiles passedOver;
};

// The last lines of the log and its older file, oldest first (all lines when
// tail is negative).
SendLogLines ReadSendLog(int tail = -1);

}  // namespace serial
