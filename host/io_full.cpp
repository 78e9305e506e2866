#include "host/io_full.h"

#include <unistd.h>

#include <cerrno>

namespace {

// One system call for the iovecs left.  Why the single-buffer forms: write
// is async-signal-safe by POSIX, the vector forms are not named there.
ssize_t transfer_once(HostIoCall call, int fd, struct iovec* iov, int count, int64_t at) {
  const off_t off = static_cast<off_t>(at);
  switch (call) {
    case HOST_IO_READ: return count == 1 ? ::read(fd, iov->iov_base, iov->iov_len) : ::readv(fd, iov, count);
    case HOST_IO_WRITE: return count == 1 ? ::write(fd, iov->iov_base, iov->iov_len) : ::writev(fd, iov, count);
    case HOST_IO_PREAD:
      return count == 1 ? ::pread(fd, iov->iov_base, iov->iov_len, off) : ::preadv(fd, iov, count, off);
    case HOST_IO_PWRITE:
      return count == 1 ? ::pwrite(fd, iov->iov_base, iov->iov_len, off) : ::pwritev(fd, iov, count, off);
  }
  errno = EINVAL;
  return -1;
}

}  // namespace

HostIoResult host_io_full(HostIoCall call, int fd, struct iovec* iov, int count, int64_t offset) {
  HostIoResult r{0, false};
  int first = 0;
  while (first < count) {
    if (iov[first].iov_len == 0) {
      ++first;
      continue;
    }
    ssize_t moved = transfer_once(call, fd, iov + first, count - first, offset + r.done);
    if (moved < 0) {
      if (errno == EINTR) continue;
      r.failed = true;
      break;
    }
    if (moved == 0) break;  // the end of the input, or a device that takes no more
    r.done += moved;
    size_t gone = static_cast<size_t>(moved);
    while (first < count && gone >= iov[first].iov_len) {
      gone -= iov[first].iov_len;
      ++first;
    }
    if (first < count) {
      iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + gone;
      iov[first].iov_len -= gone;
    }
  }
  return r;
}

HostIoResult host_io_buffer(HostIoCall call, int fd, void* buf, long n, int64_t offset) {
  struct iovec one = {buf, n > 0 ? static_cast<size_t>(n) : 0};
  return host_io_full(call, fd, &one, 1, offset);
}
