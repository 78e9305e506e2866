#include "host/file_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/fault.h"
#include "host/retry.h"

namespace {

// The fault seam's say on a sync: false (errno EIO) when it is to fail.
bool sync_passes() {
  if (!fault_check(FAULT_SYNC)) return true;
  errno = EIO;
  return false;
}

}  // namespace

int host_file_sync(int fd) {
  return sync_passes() ? host_retry([&] { return ::fdatasync(fd); }) : -1;
}

int host_file_sync_all(int fd) {
  return sync_passes() ? host_retry([&] { return ::fsync(fd); }) : -1;
}

int host_dir_sync(const char* dir) {
  // Why not through the file layer's open: the descriptor is the sync's own,
  // not a file the program reads or writes.
  const int fd = host_retry([&] { return ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return -1;
  const int r = host_file_sync_all(fd);
  ::close(fd);
  return r;
}

void host_file_start_writeback(int fd, int64_t offset, int64_t length) {
  // A failure (a file system without it) only leaves the work to the sync.
  host_retry([&] { return ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE); });
}
