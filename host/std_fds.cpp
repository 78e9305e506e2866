#include "host/std_fds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/fault.h"
#include "host/io_full.h"

int host_open_missing_std_fds(bool output_fails) {
  int closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed |= 1 << fd;
    // Why no loop on a lower number: 0 to fd - 1 are open by now, so the
    // lowest free descriptor that open returns is fd itself.
    int got = -1;
    if (fd == 1 && output_fails) got = ::open("/dev/full", O_WRONLY | O_NOCTTY);
    if (got < 0) got = ::open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_NOCTTY);
    if (got != fd) _exit(1);
  }
  return closed;
}

int host_is_terminal(int fd) { return ::isatty(fd) == 1 ? 1 : 0; }

long host_stream_read(int fd, void* buf, long n) {
  if (n < 0) {
    errno = EINVAL;
    return -1;
  }
  n = fault_transfer(FAULT_READ, n);
  if (n < 0) return -1;
  HostIoResult r = host_io_buffer(HOST_IO_READ, fd, buf, n, 0);
  return r.failed && r.done == 0 ? -1 : r.done;
}

long host_stream_write(int fd, const void* buf, long n) {
  if (n < 0) {
    errno = EINVAL;
    return -1;
  }
  n = fault_transfer(FAULT_WRITE, n);
  if (n < 0) return -1;
  HostIoResult r = host_io_buffer(HOST_IO_WRITE, fd, const_cast<void*>(buf), n, 0);
  return r.failed && r.done == 0 ? -1 : r.done;
}
