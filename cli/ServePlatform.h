// What kalden serve needs from the operating system: its standard input
// and output, and its local socket with its claim on it. One implementation
// per platform, in files named for it (PosixPlatform.cpp, and for the socket
// PosixServeSocket.cpp), which the build chooses.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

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
// $RUNTIME_DIRECTORY/COMn.sock when systemd gives the service a runtime
// folder, $XDG_RUNTIME_DIR/kalden/COMn.sock otherwise (Qt's private
// runtime folder, /tmp/runtime-USER, where that is unset, as after su -);
// on Windows the pipe name "kalden-COMn".
QString DefaultSocketPath(const QString& portName);

// A --socket value as the server listens at it: a relative path made
// absolute against the current folder, once, so that the place checked,
// claimed and listened at is one (a pipe name on Windows, as given).
QString ResolveSocketPath(const QString& path);

// Where the server for portName listens, given its --socket value (empty
// for the default).
inline QString SocketPath(const QString& portName, const QString& socketOption) {
  return socketOption.isEmpty() ? DefaultSocketPath(portName) : ResolveSocketPath(socketOption);
}

// What a client names to reach a server that listens at path: the path
// itself; on Windows the pipe's full name (\\.\pipe\kalden-COM5).
QString ClientAddress(const QString& path);

// A server's hold on the place it listens at, kept for the server's life:
// while one lives, no other server removes or takes its socket, however
// slow it is to answer.
class SocketClaim {
 public:
  virtual ~SocketClaim() = default;
};

// Readies path (resolved) for listening and claims it: its folder made
// (and, when it is the program's own, kept to the user, or with group
// named opened to that group to pass through), refused when another user
// could put a socket of their own there, and a socket that a server which
// ended left there taken away. Null, with *problem saying why, when it
// cannot be used.
std::unique_ptr<SocketClaim> ClaimSocketPath(const QString& path, bool ownFolder, const QString& group,
                                             QString* problem);

// Waits at most ms for the network socket (a descriptor; on Windows a
// SOCKET) to take more bytes; false when the time ran out or the wait
// failed. For the broker's goodbye, where the event loop no longer runs:
// the library's own loop waits with select(), which writes past its set
// for a descriptor from 1024 on, and serve may hold far more.
bool WaitForRoom(qintptr socket, int ms);

// A write to a pipe whose reader has gone (standard output piped to a
// program that ended) fails instead of ending the program: the server loses
// that channel, never its life.
void SurviveLostReaders();

// Keeps the listening socket (by its full server name) to the user, or
// with group named (a name or a number) to the user and that group's
// members. Empty, or why not.
QString RestrictSocket(const QString& fullServerName, const QString& group);

}  // namespace serve
