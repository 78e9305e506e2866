#include "host/read_whole.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/io_full.h"
#include "host/retry.h"

namespace {

// Read fd to its end into *out, at most most bytes (EFBIG past them).  0,
// or -1 with errno set.
int read_all(int fd, std::string* out, size_t most) {
  char chunk[65536];
  for (;;) {
    HostIoResult r = host_io_buffer(HOST_IO_READ, fd, chunk, sizeof chunk, 0);
    if (out->size() + static_cast<size_t>(r.done) > most) {
      errno = EFBIG;
      return -1;
    }
    out->append(chunk, static_cast<size_t>(r.done));
    if (r.failed) return -1;
    if (r.done < static_cast<long>(sizeof chunk)) return 0;
  }
}

int open_and_read(const char* path, int flags, bool regular_only, std::string* out, size_t most) {
  out->clear();
  int fd = 0;
  if (path) {
    fd = host_retry([&] { return ::open(path, flags); });
    if (fd < 0) {
      if (regular_only && errno == ELOOP) errno = EINVAL;
      return -1;
    }
    struct stat st;
    const bool looked = ::fstat(fd, &st) == 0;
    if (looked && (regular_only ? !S_ISREG(st.st_mode) : S_ISDIR(st.st_mode))) {
      ::close(fd);
      errno = regular_only ? EINVAL : EISDIR;
      return -1;
    }
  }
  const int result = read_all(fd, out, most);
  if (path) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return result;
}

}  // namespace

int host_read_whole(const char* path, std::string* out, size_t most) {
  return open_and_read(path, O_RDONLY | O_CLOEXEC | O_NOCTTY, false, out, most);
}

int host_read_regular(const char* path, std::string* out, size_t most) {
  // Why O_NONBLOCK: the open of a FIFO would wait for a writer; the file is
  // looked at before a byte is read.
  return open_and_read(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, true, out, most);
}
