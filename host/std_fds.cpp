#include "host/std_fds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

void host_open_missing_std_fds() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Why no loop on a lower number: 0 to fd - 1 are open by now, so the
    // lowest free descriptor that open returns is fd itself.
    int got = ::open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_NOCTTY);
    if (got != fd) _exit(1);
  }
}
