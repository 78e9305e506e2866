#include "host/file_sync.h"

#include <unistd.h>

#include <cerrno>

int host_file_sync(int fd) {
  int r;
  do {
    r = ::fdatasync(fd);
  } while (r < 0 && errno == EINTR);
  return r;
}
