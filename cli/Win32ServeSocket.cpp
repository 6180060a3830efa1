// The local socket of kalden serve on Windows: a named pipe. Apart from the
// rest of the platform layer, since only kalden's part, which loads Qt
// Network, needs it.
#include <memory>
#include <windows.h>

#include "cli/ServePlatform.h"

namespace serve {

QString DefaultSocketPath(const QString& portName) { return QStringLiteral("kalden-") + portName; }

// A pipe name is no path: it stays as it is.
QString ResolveSocketPath(const QString& path) { return path; }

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
std::unique_ptr<SocketClaim> ClaimSocketPath(const QString& path, bool, QString* problem) {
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

void RestrictSocket(const QString&) {}

}  // namespace serve
