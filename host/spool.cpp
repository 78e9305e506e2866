#include "host/spool.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/file.h"
#include "host/std_fds.h"

namespace {

// A new file without a name in dir: O_TMPFILE, or a made name removed at
// once where the file system has no such files.
int nameless_file(const std::string& dir) {
  int fd = host_file_open_flags(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL, 0600);
  if (fd >= 0) return fd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = dir + "/.pelmo-stdin." + std::to_string(getpid()) + "." + std::to_string(attempt);
    fd = host_file_create_new(name.c_str());
    if (fd >= 0) {
      ::unlink(name.c_str());
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

int host_spool_stdin() {
  const char* tmp = getenv("TMPDIR");
  int fd = nameless_file(tmp && *tmp ? tmp : "/tmp");
  if (fd < 0 && tmp && *tmp) fd = nameless_file("/tmp");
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
