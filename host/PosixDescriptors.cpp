#include "host/Descriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace host {

bool TakeClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    // Those below fd are open, so the open lands on fd itself.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0)
      return false;
    if (opened != fd) {
      const bool moved = ::dup2(opened, fd) == fd;
      ::close(opened);
      if (!moved)
        return false;
    }
  }
  return true;
}

}  // namespace host
