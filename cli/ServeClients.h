// The clients of kalden serve's local socket, as the server sees them: one
// implementation per platform (PosixServeSocket.cpp, Win32ServeSocket.cpp).
// On Linux the clients are watched through one epoll descriptor, so that an
// event-loop pass costs the same with a thousand idle clients as with none;
// Qt would watch each socket on each pass.
#pragma once

#include <QByteArray>
#include <QObject>
#include <memory>

namespace serve {

class SocketClient : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // What has arrived and not been taken yet; taken by readAll.
  virtual qint64 bytesAvailable() const = 0;
  virtual QByteArray readAll() = 0;
  // Starts writing at once; what the client has not taken yet counts in
  // bytesToWrite.
  virtual void write(const QByteArray& bytes) = 0;
  virtual qint64 bytesToWrite() const = 0;
  // Closes the connection without a word: nothing more is emitted.
  virtual void abort() = 0;

 signals:
  void readyRead();
  void bytesWritten();
  // The client has gone (and what it sent has been taken, what it was sent
  // has gone out, or it can no longer be sent).
  void disconnected();
};

// The listening socket. Each client stops being read from while readLimit
// bytes of it are unread, so that a client that floods the server waits in
// its own write instead of filling the server's memory.
//
// On POSIX the listener is our own: at the limit of open files, an accept
// that fails makes QLocalServer close its listening socket and remove the
// file, so that no later client could ever connect. Ours turns away a
// client that finds no room and keeps the socket. On Windows it is Qt's,
// whose pipe server meets no such limit.
class ClientListener : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Listens at path (claimed already), kept to the user; empty, or why it
  // cannot.
  virtual QString listen(const QString& path) = 0;
  // Where clients connect: the socket's path, the pipe's full name.
  virtual QString fullServerName() const = 0;
  // Takes no more clients and removes the socket.
  virtual void close() = 0;
  // The next client that connected, owned by the caller; null when none.
  virtual SocketClient* nextClient() = 0;

 signals:
  void clientArrived();
  // New clients are turned away (each told "error too many clients"), for
  // why; said once when it starts, not again until a client has been
  // taken since.
  void turningAway(const QString& why);
  // No client can connect any more, for why.
  void lost(const QString& why);
};
std::unique_ptr<ClientListener> MakeClientListener(qint64 readLimit);

}  // namespace serve
