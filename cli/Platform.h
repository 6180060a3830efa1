// What the command-line program needs from the operating system beyond the
// serial module: the line a virtual board listens on, the server's standard
// input and local socket, and whether a window can be shown. One
// implementation per platform, in a file named for it (PosixPlatform.cpp),
// which the build chooses.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

namespace serial {
class Port;
}

namespace board {

// The line a virtual board reads: bytes as they arrive, in the event loop,
// and the end of the line.
class BoardLine : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The device a sender opens to reach the board, or empty.
  virtual QString senderDevice() const = 0;

  // The line settings a sender set ("9600,n,8,1") where the line shows
  // them, as a pseudo-terminal does; empty where it cannot tell.
  virtual QString senderSettings() const = 0;

  // No more bytes are read or reported from here on.
  virtual void stopReading() = 0;

 signals:
  // One piece of what arrived, as it was read.
  void bytesArrived(const QByteArray& bytes);
  // The other end hung up or the adapter went away; nothing more comes.
  void lineGone();
};

// A new pseudo-terminal, set as a board's line is (raw, 2400,n,8,1) and
// held open so that senders may come and go. Null, with *error saying why,
// when the system cannot make one.
std::unique_ptr<BoardLine> OpenPseudoTerminalLine(QString* error);

// Reads the open port through port, which stays the caller's to close
// (after this line is gone).
std::unique_ptr<BoardLine> OpenPortLine(serial::Port& port);

}  // namespace board

namespace serve {

// Standard input as it arrives, in the event loop.
class InputReader : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // While paused, nothing more is read (what was read already may still
  // arrive); the writer of the input waits.
  virtual void setPaused(bool paused) = 0;

 signals:
  void bytesArrived(const QByteArray& bytes);
  // The end of the input (or a read that failed); nothing more comes.
  void ended();
};

// Null where standard input cannot be watched.
std::unique_ptr<InputReader> ReadStandardInput();

// Writes all of bytes to standard output, waiting as long as its reader
// takes; false when it cannot (the reader has gone). For a thread of its
// own (OutputWriter).
bool WriteStandardOutput(const QByteArray& bytes);

// Where the server for portName listens by default: here
// $XDG_RUNTIME_DIR/kalden/COMn.sock; on Windows the pipe name "kalden-COMn".
QString DefaultSocketPath(const QString& portName);

// A --socket value as the server listens at it: a relative path made
// absolute against the current folder, once, so that the place checked,
// claimed and listened at is one (a pipe name on Windows, as given).
QString ResolveSocketPath(const QString& path);

// A server's hold on the place it listens at, kept for the server's life:
// while one lives, no other server removes or takes its socket, however
// slow it is to answer.
class SocketClaim {
 public:
  virtual ~SocketClaim() = default;
};

// Readies path (resolved) for listening and claims it: its folder made
// (and, when it is the program's own, kept to the user), refused when
// another user could put a socket of their own there, and a socket that a
// server which ended left there taken away. Null, with *problem saying why,
// when it cannot be used.
std::unique_ptr<SocketClaim> ClaimSocketPath(const QString& path, bool ownFolder, QString* problem);

// A write to a pipe whose reader has gone (standard output piped to a
// program that ended) fails instead of ending the program: the server loses
// that channel, never its life.
void SurviveLostReaders();

// Keeps the listening socket (by its full server name) to the user.
void RestrictSocket(const QString& fullServerName);

}  // namespace serve

namespace cli {

// Why no window can be shown here ("neither DISPLAY nor WAYLAND_DISPLAY is
// set"), or empty when one can. Asked before the application object is made,
// since Qt would abort there without a display.
QString WhyNoWindowCanBeShown();

// Makes the console show the program's UTF-8 output (the Russian messages)
// as it is written; nothing where terminals take UTF-8 anyway.
void PrepareConsole();

// The width of the terminal that standard output goes to, or 0 when it
// goes elsewhere.
int TerminalColumns();

}  // namespace cli
