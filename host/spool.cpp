#include "host/spool.h"

#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

#include "host/file.h"
#include "host/fresh_name.h"
#include "host/std_fds.h"
#include "host/unnamed_file.h"

int host_spool_stdin(std::string* dir_used) {
  std::string dir = host_temp_dir();
  int fd = host_file_anonymous_in(dir.c_str());
  if (fd < 0 && dir != "/tmp") {
    dir = "/tmp";
    fd = host_file_anonymous_in(dir.c_str());
  }
  if (dir_used) *dir_used = dir;
  if (fd < 0) return -1;
  std::vector<char> chunk(1 << 20);
  for (;;) {
    const long got = host_stream_read(0, chunk.data(), static_cast<long>(chunk.size()));
    // Why the free space is measured before each piece: standard input
    // tells no size first, and a file that filled the disk would take the
    // room other programs need (the import's own database files included).
    const int64_t free_bytes = got > 0 ? host_free_bytes(dir.c_str()) : -1;
    if (free_bytes >= 0 && free_bytes < 2 * static_cast<int64_t>(got)) {
      host_file_close(fd);
      errno = ENOSPC;
      return -1;
    }
    if (got < 0 || (got > 0 && host_file_write(fd, chunk.data(), got) != got)) {
      host_file_close(fd);
      return -1;
    }
    if (got == 0) break;
  }
  if (host_file_seek(fd, 0, SEEK_SET) != 0) {
    host_file_close(fd);
    return -1;
  }
  return fd;
}
