// Standard error gathered for a test: for its lifetime, what the program
// writes there goes to a temporary file instead, and lines() gives it back.
// Qt Test logs to standard output, so only the program's own lines are
// here.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>

#include <unistd.h>

namespace testing {

class StandardErrorCapture {
 public:
  StandardErrorCapture() : m_file(std::tmpfile()) {
    std::fflush(stderr);
    m_saved = ::dup(STDERR_FILENO);
    if (m_file && m_saved >= 0)
      ::dup2(::fileno(m_file), STDERR_FILENO);
  }
  ~StandardErrorCapture() {
    std::fflush(stderr);
    if (m_saved >= 0) {
      ::dup2(m_saved, STDERR_FILENO);
      ::close(m_saved);
    }
    if (m_file)
      std::fclose(m_file);
  }
  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

  // False when standard error could not be sent to the file.
  bool ok() const { return m_file && m_saved >= 0; }

  // Every line written so far, without its line break.
  QStringList lines() const {
    std::fflush(stderr);
    QByteArray text;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(::fileno(m_file), buffer, sizeof buffer, at);
      if (n <= 0)
        break;
      text.append(buffer, n);
      at += n;
    }
    QStringList lines = QString::fromLocal8Bit(text).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
      lines.removeLast();
    return lines;
  }

 private:
  std::FILE* m_file = nullptr;
  int m_saved = -1;
};

}  // namespace testing
