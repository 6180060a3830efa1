// The local socket of kalden serve on POSIX: a Unix-domain socket in the
// user's runtime folder, with its lock, kept to the user or opened to a
// group. Apart from the rest of the platform layer, since only kalden's
// part, which loads Qt Network, needs it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <grp.h>
#include <limits>
#include <optional>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cli/ServeClients.h"
#include "cli/ServePlatform.h"

namespace serve {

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

// The group by its name or number, or why not.
std::optional<gid_t> groupId(const QString& group, QString* problem) {
  bool number = false;
  const uint id = group.toUInt(&number);
  if (number)
    return gid_t(id);
  const QByteArray name = group.toLocal8Bit();
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  int error = 0;
  while ((error = ::getgrnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < 1024 * 1024)
    buffer.resize(buffer.size() * 4);
  if (found)
    return found->gr_gid;
  *problem = error == 0 ? QStringLiteral("there is no group %1 for --socket-group").arg(group)
                        : QStringLiteral("cannot look up the group %1: %2")
                              .arg(group, QString::fromLocal8Bit(::strerror(error)));
  return std::nullopt;
}

// Empty when nobody but the user (and root) can put a socket of their own
// into the folder, or what is wrong with it. The program's own folder is
// the user's and is kept to them (or, with a socket group, opened to that
// group to pass through, never to write in); a folder given with --socket
// may also be root's or shared with the sticky bit set (/tmp), where nobody
// removes or renames another's files, and is left as it is.
QString folderProblem(int folderFd, const QString& folder, bool ownFolder, std::optional<gid_t> group) {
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
    const mode_t others = group ? 0050 : 0;
    if (group && st.st_gid != *group && ::fchown(folderFd, uid_t(-1), *group) != 0)
      return QStringLiteral("cannot give the socket folder %1 to group %2: %3")
          .arg(folder)
          .arg(*group)
          .arg(systemError());
    if ((st.st_mode & 077) != others && ::fchmod(folderFd, 0700 | others) != 0)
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

std::unique_ptr<SocketClaim> ClaimSocketPath(const QString& path, bool ownFolder, const QString& group,
                                             QString* problem) {
  std::optional<gid_t> groupGiven;
  if (!group.isEmpty() && !(groupGiven = groupId(group, problem)))
    return nullptr;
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
  if (*problem = folderProblem(folderFd, folder, ownFolder, groupGiven); !problem->isEmpty())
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

QString RestrictSocket(const QString& fullServerName, const QString& group) {
  const QByteArray path = QFile::encodeName(fullServerName);
  QString problem;
  std::optional<gid_t> gid;
  if (!group.isEmpty() && !(gid = groupId(group, &problem)))
    return problem;
  // The group first: until the mode lets it in, its members cannot connect.
  if (gid && ::lchown(path.constData(), uid_t(-1), *gid) != 0) {
    const bool notMember = errno == EPERM;
    return QStringLiteral("cannot give the socket %1 to group %2: %3%4")
        .arg(fullServerName, group, systemError(),
             notMember ? QStringLiteral(" (serve's user must be a member of it)") : QString());
  }
  if (::chmod(path.constData(), gid ? 0660 : 0600) != 0)
    return QStringLiteral("cannot set the mode of the socket %1: %2").arg(fullServerName, systemError());
  return {};
}

bool WaitForRoom(qintptr socket, int ms) {
  pollfd p{int(socket), POLLOUT, 0};
  return ::poll(&p, 1, ms) == 1 && (p.revents & POLLOUT);
}

namespace {

// The descriptor all clients are watched through, itself watched by the
// event loop as one socket.
class Watch {
 public:
  Watch() : m_fd(::epoll_create1(EPOLL_CLOEXEC)) {}
  ~Watch() {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  int fd() const { return m_fd; }

 private:
  int m_fd;
};

class PosixClient final : public SocketClient {
 public:
  // open counts the clients whose descriptor is open; it outlives the
  // listener when a client does.
  PosixClient(int fd, int watchFd, qint64 readLimit, std::shared_ptr<int> open)
      : m_fd(fd), m_watchFd(watchFd), m_readLimit(readLimit), m_open(std::move(open)) {
    ++*m_open;
    epoll_event e{};
    e.events = m_events = EPOLLIN | EPOLLRDHUP;
    e.data.ptr = this;
    if (::epoll_ctl(m_watchFd, EPOLL_CTL_ADD, m_fd, &e) != 0)
      m_failed = true;
  }
  ~PosixClient() override { close(); }

  qint64 bytesAvailable() const override { return m_in.size(); }
  QByteArray readAll() override {
    QByteArray taken = std::exchange(m_in, {});
    rewatch();
    return taken;
  }
  void write(const QByteArray& bytes) override {
    if (m_fd < 0)
      return;
    m_out += bytes;
    send();
    rewatch();
  }
  qint64 bytesToWrite() const override { return m_out.size() - m_outFrom; }
  void abort() override { close(); }

  // What the watch saw for this client.
  void ready(quint32 events) {
    if (m_fd < 0)
      return;
    if (events & EPOLLOUT) {
      const qint64 before = bytesToWrite();
      send();
      if (m_fd >= 0 && bytesToWrite() < before)
        emit bytesWritten();
    }
    if (m_fd >= 0 && (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) && receive())
      emit readyRead();
    if (m_fd < 0)
      return;
    // Only once the server is done with it: it may answer what it read.
    if (m_failed || (m_ended && m_in.isEmpty() && bytesToWrite() == 0)) {
      close();
      emit disconnected();
      return;
    }
    rewatch();
  }
  bool failed() const { return m_failed; }

 private:
  // Reads what there is, up to the limit; true when something came.
  bool receive() {
    const qsizetype before = m_in.size();
    char buffer[16384];
    while (!m_ended && m_in.size() < m_readLimit) {
      const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
      if (n > 0) {
        m_in.append(buffer, n);
      } else if (n == 0) {
        m_ended = true;
      } else if (errno == EINTR) {
        continue;
      } else {
        if (errno != EAGAIN && errno != EWOULDBLOCK)
          m_ended = m_failed = true;
        break;
      }
    }
    return m_in.size() > before;
  }
  void send() {
    while (m_fd >= 0 && bytesToWrite() > 0) {
      const ssize_t n = ::send(m_fd, m_out.constData() + m_outFrom, bytesToWrite(), MSG_NOSIGNAL);
      if (n > 0) {
        m_outFrom += n;
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
          m_failed = true;  // the client has gone: what it was sent is lost
        break;
      }
    }
    if (m_outFrom == m_out.size()) {
      m_out.clear();
      m_outFrom = 0;
    }
  }
  // Watches for what can happen next.
  void rewatch() {
    if (m_fd < 0)
      return;
    quint32 events = 0;
    if (!m_ended && m_in.size() < m_readLimit)
      events |= EPOLLIN | EPOLLRDHUP;
    if (bytesToWrite() > 0)
      events |= EPOLLOUT;
    if (events == m_events)
      return;
    epoll_event e{};
    e.events = m_events = events;
    e.data.ptr = this;
    ::epoll_ctl(m_watchFd, EPOLL_CTL_MOD, m_fd, &e);
  }
  void close() {
    if (m_fd < 0)
      return;
    ::epoll_ctl(m_watchFd, EPOLL_CTL_DEL, m_fd, nullptr);
    ::close(m_fd);
    m_fd = -1;
    --*m_open;
  }

  int m_fd;
  int m_watchFd;
  qint64 m_readLimit;
  std::shared_ptr<int> m_open;
  quint32 m_events = 0;
  QByteArray m_in;
  QByteArray m_out;
  qsizetype m_outFrom = 0;
  bool m_ended = false;   // the client will send nothing more
  bool m_failed = false;  // the connection is broken
};

class PosixClientListener final : public ClientListener {
 public:
  explicit PosixClientListener(qint64 readLimit) : m_readLimit(readLimit) {
    if (m_watch.fd() < 0)
      return;
    m_notifier = std::make_unique<QSocketNotifier>(m_watch.fd(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &PosixClientListener::dispatch);
    m_retry.setSingleShot(true);
    m_retry.setInterval(RetryMs);
    connect(&m_retry, &QTimer::timeout, this, [this] {
      if (m_listening)
        m_listening->setEnabled(true);
      acceptAll();
    });
    m_check.setInterval(CheckMs);
    connect(&m_check, &QTimer::timeout, this, &PosixClientListener::checkFile);
  }
  ~PosixClientListener() override {
    close();
    for (SocketClient* client : m_waiting)
      delete client;
  }

  QString listen(const QString& path) override {
    if (m_watch.fd() < 0)
      return QStringLiteral("cannot watch clients: ") + systemError();
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path)
      return QStringLiteral("the path is longer than a socket's %1 bytes").arg(sizeof address.sun_path - 1);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
      return systemError();
    // Linux makes the file with the socket's own mode (less the umask): made
    // 0600 before the bind, it is never open to others, not even for the
    // moment a chmod after it would leave.
    if (::fchmod(fd, 0600) != 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      const QString why = systemError();
      ::close(fd);
      return why;
    }
    struct stat st {};
    if (::chmod(name.constData(), 0600) != 0 || ::lstat(name.constData(), &st) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
      const QString why = systemError();
      ::close(fd);
      ::unlink(name.constData());
      return why;
    }
    m_fd = fd;
    m_path = path;
    m_node = {st.st_dev, st.st_ino};
    m_spare = openSpare();
    m_room = clientRoom();
    m_listening = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_listening.get(), &QSocketNotifier::activated, this, &PosixClientListener::acceptAll);
    m_check.start();
    return {};
  }

  QString fullServerName() const override { return m_path; }

  void close() override {
    m_retry.stop();
    m_check.stop();
    // Perhaps from within its own signal.
    if (m_listening) {
      m_listening->setEnabled(false);
      m_listening.release()->deleteLater();
    }
    if (m_fd < 0)
      return;
    ::close(m_fd);
    m_fd = -1;
    // Only our own socket: what was put in its place since is another's.
    if (fileIsOurs())
      ::unlink(QFile::encodeName(m_path).constData());
    if (m_spare >= 0)
      ::close(m_spare);
    m_spare = -1;
  }

  SocketClient* nextClient() override {
    if (m_waiting.empty())
      return nullptr;
    SocketClient* client = m_waiting.front();
    m_waiting.pop_front();
    return client;
  }

 private:
  // How long the listener rests when not even a client can be turned away
  // (no descriptor left for it), so that it does not spin meanwhile.
  static constexpr int RetryMs = 100;
  // How often the listener looks whether its socket's file is still there.
  static constexpr int CheckMs = 2000;

  // How many clients may be connected at once: the limit of open files less
  // what is kept for the server's own (the port opened again, the state
  // file and its lock, the send log, the broker).
  static int clientRoom() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
      return std::numeric_limits<int>::max();
    const qint64 files = qint64(std::min<rlim_t>(limit.rlim_cur, std::numeric_limits<int>::max()));
    return int(files - std::clamp<qint64>(files / 4, 16, 64));
  }

  // A descriptor held in reserve, let go of for a moment to accept a client
  // that is then turned away when no other is free.
  static int openSpare() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

  bool fileIsOurs() const {
    struct stat st {};
    return ::lstat(QFile::encodeName(m_path).constData(), &st) == 0 && st.st_dev == m_node.first &&
           st.st_ino == m_node.second;
  }

  // A socket whose file was removed (a cleaner of /tmp, a hand) or put
  // another file in its place listens on, but no client can reach it.
  void checkFile() {
    if (m_fd < 0 || fileIsOurs())
      return;
    const QString why = QStringLiteral("the socket %1 was removed or replaced").arg(m_path);
    close();
    emit lost(why);
  }

  // Takes every client that is waiting.
  void acceptAll() {
    while (m_fd >= 0) {
      const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (acceptFailed())
          continue;
        return;
      }
      if (*m_open >= m_room) {
        turnAway(fd, QStringLiteral("%1 clients are connected, as many as the limit of open files leaves room for")
                         .arg(*m_open));
        continue;
      }
      auto* client = new PosixClient(fd, m_watch.fd(), m_readLimit, m_open);
      if (client->failed()) {
        delete client;
        continue;
      }
      m_turningAway = false;  // a burst of clients turned away has ended
      m_waiting.push_back(client);
      emit clientArrived();
    }
  }

  // After an accept that failed: whether to try the next at once.
  bool acceptFailed() {
    switch (errno) {
      case EAGAIN:
#if EWOULDBLOCK != EAGAIN
      case EWOULDBLOCK:
#endif
        return false;  // none waits
      case EINTR:
      case ECONNABORTED:  // gone before it was taken
      case EPROTO: return true;
      case EMFILE:
      case ENFILE:
      case ENOBUFS:
      case ENOMEM: {
        const QString why = QStringLiteral("a new client cannot be taken (%1)").arg(systemError());
        if (m_spare < 0)
          m_spare = openSpare();  // the last try at it may have found none
        if (m_spare >= 0) {
          ::close(m_spare);
          const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
          if (fd >= 0)
            turnAway(fd, why);
          // Only once the client's descriptor is closed again.
          m_spare = openSpare();
          if (fd >= 0)
            return true;
        }
        // Not even that: the client waits in the queue, and the listener
        // looks again in a moment.
        tellTurningAway(why);
        m_listening->setEnabled(false);
        m_retry.start();
        return false;
      }
      default: {
        const QString why = QStringLiteral("the socket %1 takes no more clients: %2").arg(m_path, systemError());
        close();
        emit lost(why);
        return false;
      }
    }
  }

  void turnAway(int fd, const QString& why) {
    static constexpr char refusal[] = "error too many clients\n";
    // A socket's buffer takes the line at once; a client that cannot take
    // it is closed all the same.
    (void)::send(fd, refusal, sizeof refusal - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
    tellTurningAway(why);
  }
  void tellTurningAway(const QString& why) {
    if (std::exchange(m_turningAway, true))
      return;
    emit turningAway(why);
  }

  void dispatch() {
    epoll_event events[64];
    const int n = ::epoll_wait(m_watch.fd(), events, 64, 0);
    // A client deleted while these are handed out is deleted later, by the
    // event loop, never within this pass.
    for (int i = 0; i < n; ++i)
      static_cast<PosixClient*>(events[i].data.ptr)->ready(events[i].events);
  }

  Watch m_watch;
  qint64 m_readLimit;
  std::unique_ptr<QSocketNotifier> m_notifier;
  std::deque<SocketClient*> m_waiting;
  int m_fd = -1;  // the listening socket
  QString m_path;
  std::pair<dev_t, ino_t> m_node{};  // the socket's file, as made
  std::unique_ptr<QSocketNotifier> m_listening;
  QTimer m_retry;
  QTimer m_check;
  int m_spare = -1;
  std::shared_ptr<int> m_open = std::make_shared<int>(0);  // clients whose descriptor is open
  int m_room = 0;                                          // how many may be
  bool m_turningAway = false;
};

}  // namespace

std::unique_ptr<ClientListener> MakeClientListener(qint64 readLimit) {
  return std::make_unique<PosixClientListener>(readLimit);
}

}  // namespace serve
