#include "host/unnamed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// The name under which the system reaches the file that fd is open on.
std::string proc_name_of(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

int host_file_unnamed_for(const char* path, int mode) {
  if (fault_no_unnamed_files()) {
    errno = EOPNOTSUPP;
    return -1;
  }
  // Without O_EXCL: a nameless file made with it may never get a name.
  const int fd = host_file_open_flags(host_dir_of(path).c_str(), O_RDWR | O_TMPFILE, mode & 07777);
  if (fd < 0) {
    if (errno == EISDIR || errno == EINVAL) errno = EOPNOTSUPP;
    return -1;
  }
  // Why /proc: an unprivileged process names such a file only by its entry
  // there; without it the file could be written but never named.
  struct stat st;
  if (::stat(proc_name_of(fd).c_str(), &st) != 0) {
    host_file_close(fd);
    errno = EOPNOTSUPP;
    return -1;
  }
  return fd;
}

int host_file_name_unnamed(int fd, const char* path) {
  std::string name;
  if (!host_system_name(path, &name)) return -1;
  if (fault_check(FAULT_RENAME)) {
    errno = EIO;
    return -1;
  }
  // A link never takes a name that exists: EEXIST, whatever holds it.
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return -1;
  return ::linkat(AT_FDCWD, proc_name_of(fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : -1;
}
