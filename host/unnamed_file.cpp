#include "host/unnamed_file.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "host/fault.h"
#include "host/file.h"
#include "host/file_replace.h"
#include "host/fresh_name.h"
#include "host/path_parts.h"

int host_file_anonymous_in(const char* dir) {
  int fd = -1;
  if (fault_no_unnamed_files()) {
    errno = EOPNOTSUPP;
  } else {
    fd = host_file_open_flags(dir, O_RDWR | O_TMPFILE | O_EXCL, 0600);
    if (fd >= 0) return fd;
  }
  // Why only these: they are what a file system or kernel without O_TMPFILE
  // answers; any other failure would befall a named file as well.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
  // A name for a moment, which nobody else can have opened: the file is made
  // new, 0600, and the name goes at once, as long as it holds this file.
  std::string name;
  fd = host_file_create_fresh(std::string(dir) + "/.pelmo-work.", "", 0600, &name);
  if (fd < 0) return -1;
  if (!host_remove_own(name.c_str(), fd)) {
    host_file_close(fd);
    return -1;
  }
  return fd;
}

int host_file_anonymous(const char* path) { return host_file_anonymous_in(host_dir_of(path).c_str()); }
