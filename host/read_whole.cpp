#include "host/read_whole.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/io_full.h"
#include "host/retry.h"

int host_read_whole(const char* path, std::string* out) {
  out->clear();
  int fd = 0;
  if (path) {
    fd = host_retry([&] { return ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY); });
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      errno = EISDIR;
      return -1;
    }
  }
  int result = 0;
  char chunk[65536];
  for (;;) {
    HostIoResult r = host_io_buffer(HOST_IO_READ, fd, chunk, sizeof chunk, 0);
    out->append(chunk, static_cast<size_t>(r.done));
    if (r.failed) {
      result = -1;
      break;
    }
    if (r.done < static_cast<long>(sizeof chunk)) break;
  }
  if (path) {
    int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return result;
}
