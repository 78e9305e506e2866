#include "host/std_fds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/fault.h"
#include "host/io_full.h"

void host_open_missing_std_fds() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Why no loop on a lower number: 0 to fd - 1 are open by now, so the
    // lowest free descriptor that open returns is fd itself.
    int got = ::open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_NOCTTY);
    if (got != fd) _exit(1);
  }
}

int host_is_terminal(int fd) { return ::isatty(fd) == 1 ? 1 : 0; }

long host_stream_write(int fd, const void* buf, long n) {
  if (n < 0) return -1;
  n = fault_transfer(FAULT_WRITE, n);
  if (n < 0) return -1;
  HostIoResult r = host_io_buffer(HOST_IO_WRITE, fd, const_cast<void*>(buf), n, 0);
  return r.failed && r.done == 0 ? -1 : r.done;
}
