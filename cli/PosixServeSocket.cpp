// The local socket of kalden serve on POSIX: a Unix-domain socket in the
// user's runtime folder, with its lock. Apart from the rest of the platform
// layer, since only kalden's part, which loads Qt Network, needs it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/ServePlatform.h"

namespace serve {

QString DefaultSocketPath(const QString& portName) {
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
    runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);  // a private folder of Qt's
  return runtime + QStringLiteral("/kalden/") + portName + QStringLiteral(".sock");
}

QString ResolveSocketPath(const QString& path) { return QDir::current().absoluteFilePath(path); }

namespace {

// The lock beside the socket, held by its descriptor: the system lets it
// go when the server ends, however it ends.
class PosixSocketClaim final : public SocketClaim {
 public:
  explicit PosixSocketClaim(int fd) : m_fd(fd) {}
  ~PosixSocketClaim() override { ::close(m_fd); }

 private:
  int m_fd;
};

QString systemError() { return QString::fromLocal8Bit(::strerror(errno)); }

// Empty when nobody but the user (and root) can put a socket of their own
// into the folder, or what is wrong with it. The program's own folder is
// the user's and is kept to them; a folder given with --socket may also be
// root's or shared with the sticky bit set (/tmp), where nobody removes or
// renames another's files.
QString folderProblem(int folderFd, const QString& folder, bool ownFolder) {
  struct stat st {};
  if (::fstat(folderFd, &st) != 0)
    return QStringLiteral("cannot look at the socket folder %1: %2").arg(folder, systemError());
  const uid_t me = ::geteuid();
  const QString mine = QStringLiteral("give --socket PATH in a folder of your own");
  if (st.st_uid != me && (ownFolder || st.st_uid != 0))
    return QStringLiteral("the socket folder %1 belongs to user %2, who could put a socket of their own there; %3")
        .arg(folder)
        .arg(st.st_uid)
        .arg(ownFolder ? QStringLiteral("remove it, or ") + mine : mine);
  if (ownFolder) {
    if ((st.st_mode & 077) != 0 && ::fchmod(folderFd, 0700) != 0)
      return QStringLiteral("cannot keep the socket folder %1 to yourself: %2").arg(folder, systemError());
    return {};
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
    return QStringLiteral(
               "other users may write in the socket folder %1 and could put a socket of their own "
               "there; %2")
        .arg(folder, mine);
  return {};
}

}  // namespace

std::unique_ptr<SocketClaim> ClaimSocketPath(const QString& path, bool ownFolder, QString* problem) {
  const QFileInfo info(path);
  const QString folder = info.path();
  if (!QDir().mkpath(folder)) {
    *problem = QStringLiteral("cannot make the folder ") + folder;
    return nullptr;
  }
  const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    *problem = QStringLiteral("cannot open the folder %1: %2").arg(folder, systemError());
    return nullptr;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closeFolder{folderFd};
  if (*problem = folderProblem(folderFd, folder, ownFolder); !problem->isEmpty())
    return nullptr;

  // The lock says whether a server lives, however slow it is to answer; a
  // connect that times out says nothing. It is never removed: a lock file
  // taken away while another server waits for it would let two hold it.
  const QByteArray name = QFile::encodeName(info.fileName());
  const QString lockPath = path + QStringLiteral(".lock");
  const int lock = ::openat(folderFd, (name + ".lock").constData(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (lock < 0) {
    *problem = QStringLiteral("cannot open the lock %1: %2").arg(lockPath, systemError());
    return nullptr;
  }
  auto claim = std::make_unique<PosixSocketClaim>(lock);
  struct stat st {};
  if (::fstat(lock, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    *problem = lockPath + QStringLiteral(" is not a lock file of yours; give another --socket");
    return nullptr;
  }
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    *problem = errno == EWOULDBLOCK ? QStringLiteral("another server answers at ") + path
                                    : QStringLiteral("cannot lock %1: %2").arg(lockPath, systemError());
    return nullptr;
  }

  if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // Only a socket is ever removed, and only one whose server has ended.
    if (!S_ISSOCK(st.st_mode)) {
      *problem = path + QStringLiteral(" exists and is not a socket; give another --socket");
      return nullptr;
    }
    // A server that took no lock (an older kalden) may still answer there.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(200)) {
      *problem = QStringLiteral("another server answers at ") + path;
      return nullptr;
    }
    if (::unlinkat(folderFd, name.constData(), 0) != 0) {
      *problem = QStringLiteral("cannot remove the old socket %1: %2").arg(path, systemError());
      return nullptr;
    }
  }
  return claim;
}

void RestrictSocket(const QString& fullServerName) {
  ::chmod(QFile::encodeName(fullServerName).constData(), 0600);
}

}  // namespace serve
