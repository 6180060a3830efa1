// What else may stand where a program keeps a file: the things a test
// puts at a path to show that the safe open refuses them. Only ever made
// in a test's own temporary folder; links may point into /dev, nothing is
// made there.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing {

inline bool MakeSocketAt(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray name = QFile::encodeName(path);
  if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
    return false;
  std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// The things a table puts in a file's place, each a kind MakeThingAt makes.
inline constexpr const char* ThingKinds[] = {"fifo",      "folder",   "device",   "device link",
                                             "full link", "dangling", "fifo link"};

// Makes what a row names at path: "fifo", "socket", "folder", "device" (a
// null device node, root only), "dangling" (a link to nothing), "fifo link"
// (a link to a FIFO beside it), "device link" (a link to /dev/null), "full
// link" (a link to /dev/full).
// Empty on success, or why the row cannot run here.
inline QString MakeThingAt(const QString& kind, const QString& path) {
  const QByteArray p = QFile::encodeName(path);
  if (kind == "fifo")
    return ::mkfifo(p.constData(), 0644) == 0 ? QString() : "mkfifo failed";
  if (kind == "socket")
    return MakeSocketAt(path) ? QString() : "cannot bind a socket there";
  if (kind == "folder")
    return QDir().mkpath(path) ? QString() : "mkdir failed";
  if (kind == "device") {
    if (::geteuid() != 0)
      return "only root can make a device node; run the suite as root for this row";
    return ::mknod(p.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? QString() : "mknod failed";
  }
  if (kind == "dangling")
    return QFile::link(path + ".gone", path) ? QString() : "symlink failed";
  if (kind == "fifo link") {
    if (::mkfifo(QFile::encodeName(path + ".fifo").constData(), 0644) != 0)
      return "mkfifo failed";
    return QFile::link(path + ".fifo", path) ? QString() : "symlink failed";
  }
  if (kind == "device link")
    return QFile::link("/dev/null", path) ? QString() : "symlink failed";
  if (kind == "full link")
    return QFile::link("/dev/full", path) ? QString() : "symlink failed";
  return "unknown kind " + kind;
}

}  // namespace testing
