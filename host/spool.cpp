#include "host/spool.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "host/file.h"
#include "host/fresh_name.h"
#include "host/std_fds.h"
#include "host/unnamed_file.h"

int host_spool_stdin() {
  const std::string dir = host_temp_dir();
  int fd = host_file_anonymous_in(dir.c_str());
  if (fd < 0 && dir != "/tmp") fd = host_file_anonymous_in("/tmp");
  if (fd < 0) return -1;
  std::vector<char> chunk(1 << 20);
  for (;;) {
    const long got = host_stream_read(0, chunk.data(), static_cast<long>(chunk.size()));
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
