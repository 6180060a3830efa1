// The clients of kalden serve's local socket, as the server sees them: one
// implementation per platform (PosixServeSocket.cpp, Win32ServeSocket.cpp).
// On Linux the clients are watched through one epoll descriptor, so that an
// event-loop pass costs the same with a thousand idle clients as with none;
// Qt would watch each socket on each pass.
#pragma once

#include <QByteArray>
#include <QLocalServer>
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
class ClientListener : public QLocalServer {
  Q_OBJECT
 public:
  using QLocalServer::QLocalServer;
  // The next client that connected, owned by the caller; null when none.
  virtual SocketClient* nextClient() = 0;

 signals:
  void clientArrived();
};

std::unique_ptr<ClientListener> MakeClientListener(qint64 readLimit);

}  // namespace serve
