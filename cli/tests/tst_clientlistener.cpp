// serve's listener when this very process has no descriptor left for a new
// client (the limit of open files reached by other means than clients): it
// turns the clients away with the descriptor it keeps in reserve, says so
// once for the burst, keeps its socket and takes clients again as soon as
// descriptors are free.
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "cli/ServeClients.h"

namespace {

sockaddr_un unixAddress(const QString& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const QByteArray name = QFile::encodeName(path);
  std::memcpy(a.sun_path, name.constData(), std::min(sizeof a.sun_path - 1, size_t(name.size())));
  return a;
}

// What a client made by hand has been sent until the server closed it (or
// the time is up).
QByteArray untilClosed(int fd) {
  QByteArray got;
  char buffer[256];
  for (const QDeadlineTimer deadline(10000); !deadline.hasExpired();) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0)
      got.append(buffer, n);
    else if (n == 0 || errno != EAGAIN)
      return got;
    else
      QTest::qWait(5);
  }
  return got + "(still open)";
}

}  // namespace

class TestClientListener : public QObject {
  Q_OBJECT
 private slots:
  void noDescriptorLeftTurnsClientsAwayAndKeepsTheSocket() {
#ifdef __SANITIZE_ADDRESS__
    QSKIP(
        "the sanitizers look at memory through a pipe of their own, which a process with no descriptor left "
        "cannot make; the plain build runs this");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("COM5.sock");
    const auto listener = serve::MakeClientListener(4096);
    int arrived = 0, lost = 0;
    QStringList away;
    connect(listener.get(), &serve::ClientListener::clientArrived, this, [&] { ++arrived; });
    connect(listener.get(), &serve::ClientListener::turningAway, this, [&](const QString& why) { away << why; });
    connect(listener.get(), &serve::ClientListener::lost, this, [&] { ++lost; });
    QCOMPARE(listener->listen(path), QString());
    const sockaddr_un address = unixAddress(path);

    // The clients' sockets are made while there is room, and connect once
    // there is none: connecting takes no descriptor of this process.
    std::vector<int> clients;
    for (int i = 0; i < 4; ++i) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      QVERIFY(fd >= 0);
      clients.push_back(fd);
    }
    const auto closeAll = qScopeGuard([&] {
      for (int fd : clients)
        ::close(fd);
    });
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    {
      // The lowest free descriptor becomes the limit: no open succeeds.
      const int lowest = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
      QVERIFY(lowest >= 0);
      ::close(lowest);
      rlimit none = saved;
      none.rlim_cur = rlim_t(lowest);
      QCOMPARE(::setrlimit(RLIMIT_NOFILE, &none), 0);
      const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &saved); });
      QCOMPARE(::open("/dev/null", O_RDONLY | O_CLOEXEC), -1);
      QCOMPARE(errno, EMFILE);

      for (int fd : clients)
        QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
      for (int fd : clients)
        QCOMPARE(untilClosed(fd), QByteArray("error too many clients\n"));
      QCOMPARE(away.size(), 1);
      QVERIFY2(away.front().contains(::strerror(EMFILE)), qPrintable(away.front()));
      QCOMPARE(arrived, 0);
    }

    // Room again: the next client is taken, at the same socket.
    const int next = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    QVERIFY(next >= 0);
    clients.push_back(next);
    QCOMPARE(::connect(next, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    QTRY_COMPARE_WITH_TIMEOUT(arrived, 1, 10000);
    std::unique_ptr<serve::SocketClient> taken(listener->nextClient());
    QVERIFY(taken);
    QCOMPARE(away.size(), 1);
    QCOMPARE(lost, 0);
  }
};

QTEST_GUILESS_MAIN(TestClientListener)
#include "tst_clientlistener.moc"
