#include "host/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/fault.h"
#include "host/file.h"
#include "host/io_full.h"

namespace {

// The directory part of path with its slash ("" for a bare name) and the
// last component.
void split_path(const std::string& path, std::string* dir, std::string* base) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    dir->clear();
    *base = path;
  } else {
    *dir = path.substr(0, slash + 1);
    *base = path.substr(slash + 1);
  }
}

}  // namespace

int host_file_create_beside(const char* path, std::string* temp) {
  if (!path || !*path) return -1;
  std::string dir, base;
  split_path(path, &dir, &base);
  if (base.empty()) {
    errno = EISDIR;
    return -1;
  }
  // Why a clock and a counter: the name only has to be new; the exclusive
  // create refuses any name that exists, so a clash just tries the next one.
  static unsigned serial = 0;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld.%lx%x.part", static_cast<long>(getpid()),
                  static_cast<unsigned long>(ts.tv_nsec), serial++);
    *temp = dir + "." + base + suffix;
    int fd = host_file_create_new(temp->c_str());
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

int host_file_replaceable(const char* path) {
  struct stat st;
  if (::lstat(path, &st) != 0) return 1;
  return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? 1 : 0;
}

int host_file_put_in_place(const char* temp, const char* path, bool replace) {
  if (replace) {
    // Why not a device: renamed over, /dev/null or a terminal would become a
    // plain file for every program that uses it.
    struct stat st;
    if (::lstat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      return -1;
    }
    return ::rename(temp, path) == 0 ? 0 : -1;
  }
  if (::renameat2(AT_FDCWD, temp, AT_FDCWD, path, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without an exclusive rename: a second name made by link()
  // is exclusive as well, then the temporary name goes.
  if (::link(temp, path) != 0) return -1;
  ::unlink(temp);
  return 0;
}

int host_file_remove(const char* path) { return ::unlink(path) == 0 ? 0 : -1; }

