// The local socket of kalden serve on Windows: a named pipe. Apart from the
// rest of the platform layer, since only kalden's part, which loads Qt
// Network, needs it.
#include <QLocalServer>
#include <QLocalSocket>
#include <memory>
#include <winsock2.h>  // before windows.h, which would bring the old one
#include <windows.h>

#include "cli/ServeClients.h"
#include "cli/ServePlatform.h"

namespace serve {

namespace {

class Win32SocketClaim final : public SocketClaim {
 public:
  explicit Win32SocketClaim(HANDLE mutex) : m_mutex(mutex) {}
  ~Win32SocketClaim() override { CloseHandle(m_mutex); }

 private:
  HANDLE m_mutex;
};

}  // namespace

// A second server on a pipe name that is taken would make one more
// instance of it, and each client would reach either server. A mutex named
// for the pipe, held for the server's life, keeps a second server off. A
// named pipe has no folder and leaves nothing behind; the server's own
// access option keeps it to the user.
std::unique_ptr<SocketClaim> ClaimSocketPath(const QString& path, bool, const QString& group, QString* problem) {
  if (!group.isEmpty()) {
    *problem = QStringLiteral("a named pipe has no group: --socket-group is for Linux");
    return nullptr;
  }
  static const QString pipeFolder = QStringLiteral("\\\\.\\pipe\\");
  QString pipe = path.startsWith(pipeFolder, Qt::CaseInsensitive) ? path.mid(pipeFolder.size()) : path;
  // Pipe names are the same in any case; a mutex's name holds no backslash.
  const QString name = QStringLiteral("Local\\kalden-serve-") + pipe.toLower().replace(u'\\', u'/');
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t*>(name.utf16()));
  if (mutex == nullptr) {
    *problem = QStringLiteral("cannot claim the pipe %1 (error %2)").arg(path).arg(GetLastError());
    return nullptr;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    *problem = QStringLiteral("another server answers at ") + path;
    return nullptr;
  }
  return std::make_unique<Win32SocketClaim>(mutex);
}

QString RestrictSocket(const QString&, const QString&) { return {}; }

// A set of sockets here is a list, not a bitmap: any SOCKET fits.
bool WaitForRoom(qintptr socket, int ms) {
  fd_set writable;
  FD_ZERO(&writable);
  FD_SET(SOCKET(socket), &writable);
  timeval wait{ms / 1000, (ms % 1000) * 1000};
  return select(0, nullptr, &writable, nullptr, &wait) == 1;
}

namespace {

// Qt's own pipe client: on Windows the event loop waits on each pipe's
// event, not on a list it walks at each pass.
class Win32Client final : public SocketClient {
 public:
  explicit Win32Client(QLocalSocket* socket, qint64 readLimit) : m_socket(socket) {
    m_socket->setParent(this);
    m_socket->setReadBufferSize(readLimit);
    connect(m_socket, &QLocalSocket::readyRead, this, &SocketClient::readyRead);
    connect(m_socket, &QLocalSocket::bytesWritten, this, &SocketClient::bytesWritten);
    connect(m_socket, &QLocalSocket::disconnected, this, &SocketClient::disconnected);
  }
  qint64 bytesAvailable() const override { return m_socket->bytesAvailable(); }
  QByteArray readAll() override { return m_socket->readAll(); }
  void write(const QByteArray& bytes) override {
    m_socket->write(bytes);
    // Out at once: a client that half-closes after its last line would
    // otherwise see the connection end before its answers.
    m_socket->flush();
  }
  qint64 bytesToWrite() const override { return m_socket->bytesToWrite(); }
  void abort() override {
    m_socket->disconnect(this);
    m_socket->abort();
  }

 private:
  QLocalSocket* m_socket;
};

class Win32ClientListener final : public ClientListener {
 public:
  explicit Win32ClientListener(qint64 readLimit) : m_readLimit(readLimit) {
    // The pipe is the user's alone.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &ClientListener::clientArrived);
  }
  QString listen(const QString& path) override {
    return m_server.listen(path) ? QString() : m_server.errorString();
  }
  QString fullServerName() const override { return m_server.fullServerName(); }
  void close() override { m_server.close(); }
  SocketClient* nextClient() override {
    QLocalSocket* socket = m_server.nextPendingConnection();
    return socket ? new Win32Client(socket, m_readLimit) : nullptr;
  }

 private:
  QLocalServer m_server;
  qint64 m_readLimit;
};

}  // namespace

std::unique_ptr<ClientListener> MakeClientListener(qint64 readLimit) {
  return std::make_unique<Win32ClientListener>(readLimit);
}

}  // namespace serve
