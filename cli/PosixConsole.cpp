// The POSIX side: the standard streams carry UTF-8 bytes, which a terminal
// shows as they are.
#include "cli/Console.h"

#include <QFile>
#include <cstdio>

namespace cli {

std::unique_ptr<QIODevice> OpenStandardStream(StandardStream which) {
  auto file = std::make_unique<QFile>();
  file->open(which == StandardStream::Output ? stdout : stderr, QIODevice::WriteOnly);
  return file;
}

}  // namespace cli
