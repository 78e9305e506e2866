#include "host/file_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include "host/retry.h"

int host_file_sync(int fd) { return host_retry([&] { return ::fdatasync(fd); }); }

void host_file_start_writeback(int fd, int64_t offset, int64_t length) {
  // A failure (a file system without it) only leaves the work to the sync.
  host_retry([&] { return ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE); });
}
