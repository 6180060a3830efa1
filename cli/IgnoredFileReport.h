// How kalden tells of a file it went on without (a port map file, a send
// log file or serve's state file that is a FIFO, a folder, too large): one
// line on standard error, "kalden: ignoring PATH: WHY", once per path for
// as long as the report lives: a command's run, or serve's.
#pragma once

#include <QTextStream>

#include "host/SafeFile.h"

namespace cli {

class IgnoredFileReport {
 public:
  explicit IgnoredFileReport(QTextStream& err) : m_err(err) {}

  void tell(const host::IgnoredFiles& files) {
    for (const QString& line : m_lines.take(files))
      m_err << line << Qt::endl;
  }

 private:
  QTextStream& m_err;
  host::IgnoredFileLines m_lines{QStringLiteral("kalden")};
};

}  // namespace cli
