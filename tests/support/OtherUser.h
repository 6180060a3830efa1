// Running a program of ours as an unprivileged user from a test that runs
// as root. The build folder may sit inside a folder only its owner may
// enter (a clone under /root, a home of mode 0750, a mktemp -d folder), so
// the other user runs a copy of the executable in a temporary folder that
// every user may enter, and the test first asks, as that user, whether the
// copy and the files it needs can be reached at all. When they cannot, the
// caller skips with the reason instead of failing for one that is not the
// program's.
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <grp.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing {

class OtherUser {
 public:
  // The user that root drops to: nobody and nogroup on Debian.
  static constexpr uid_t kUid = 65534;
  static constexpr gid_t kGid = 65534;

  // Copies `program` into a new folder of mode 0755 under the temporary
  // path. error() says why when that fails.
  explicit OtherUser(const QString& program) {
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
      m_error = QStringLiteral("no temporary folder: %1").arg(m_dir->errorString());
      return;
    }
    m_program = m_dir->filePath(QFileInfo(program).fileName());
    if (!QFile::copy(program, m_program)) {
      m_error = QStringLiteral("cannot copy %1 to %2").arg(program, m_program);
      return;
    }
    if (::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) != 0 ||
        ::chmod(QFile::encodeName(m_program).constData(), 0755) != 0)
      m_error = QStringLiteral("cannot open %1 to other users").arg(m_dir->path());
  }

  // The copy to start in place of the original.
  QString program() const { return m_program; }

  // Drops the calling (child) process to the other user; for
  // QProcess::setChildProcessModifier. A child that cannot drop ends with
  // status 99 rather than run as root.
  static std::function<void()> dropPrivileges() {
    return [] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kGid) != 0 || ::setuid(kUid) != 0)
        ::_exit(99);
    };
  }

  // Empty when the other user may run the copy and read every file of
  // `readable`; otherwise the first thing it cannot reach, as a skip
  // message. Asked by a child that has dropped to that user, so the
  // answer takes every folder on the way into account.
  QString unreachable(const QStringList& readable = {}) const {
    if (!m_error.isEmpty())
      return m_error;
    QStringList paths{m_program};
    paths += readable;
    for (int i = 0; i < paths.size(); ++i) {
      const QByteArray path = QFile::encodeName(paths[i]);
      const int mode = i == 0 ? X_OK : R_OK;
      const pid_t child = ::fork();
      if (child < 0)
        return QStringLiteral("cannot fork to ask as the other user");
      if (child == 0) {
        dropPrivileges()();
        ::_exit(::access(path.constData(), mode) == 0 ? 0 : 1);
      }
      int status = 0;
      if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return QStringLiteral("the check as the other user did not finish");
      if (WEXITSTATUS(status) == 99)
        return QStringLiteral("cannot change to user %1").arg(kUid);
      if (WEXITSTATUS(status) != 0)
        return QStringLiteral("user %1 cannot %2 %3: a folder on the way is closed to other users")
            .arg(kUid)
            .arg(i == 0 ? QStringLiteral("run") : QStringLiteral("read"), paths[i]);
    }
    return {};
  }

 private:
  std::unique_ptr<QTemporaryDir> m_dir;
  QString m_program;
  QString m_error;
};

}  // namespace testing
