#include "host/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "host/charset.h"
#include "host/fault.h"

namespace {

bool g_sjis_paths = false;

// The name the system is to see, or false when a Shift-JIS name cannot be
// converted to the locale's codeset.
bool system_name(const char* path, std::string* out) {
  if (!path) return false;
  if (!g_sjis_paths) {
    out->assign(path);
    return true;
  }
  return sjis_to_locale(path, std::strlen(path), out);
}

int open_with(const char* path, int flags) {
  std::string name;
  if (!system_name(path, &name)) {
    errno = ENOENT;
    return -1;
  }
  if (fault_check(FAULT_OPEN)) {
    errno = EACCES;
    return -1;
  }
  int fd;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

void host_paths_are_sjis(bool on) { g_sjis_paths = on; }

int host_file_create(const char* path) { return open_with(path, O_RDWR | O_CREAT | O_TRUNC); }

int host_file_create_new(const char* path) { return open_with(path, O_WRONLY | O_CREAT | O_EXCL); }

int host_file_open_rw(const char* path) { return open_with(path, O_RDWR); }

int host_file_open_read(const char* path) { return open_with(path, O_RDONLY); }

long host_file_read(int fd, void* buf, long n) {
  if (n < 0) return -1;
  int f = fault_check(FAULT_READ);
  if (f == FAULT_ERROR + 1) {
    errno = EIO;
    return -1;
  }
  if (f == FAULT_SHORT + 1) n /= 2;
  long done = 0;
  char* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = ::read(fd, p + done, static_cast<size_t>(n - done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += r;
  }
  return done;
}

long host_file_pread(int fd, void* buf, long n, int64_t offset) {
  if (n < 0 || offset < 0) return -1;
  int f = fault_check(FAULT_READ);
  if (f == FAULT_ERROR + 1) {
    errno = EIO;
    return -1;
  }
  if (f == FAULT_SHORT + 1) n /= 2;
  long done = 0;
  char* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = ::pread(fd, p + done, static_cast<size_t>(n - done), offset + done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += r;
  }
  return done;
}

long host_file_write(int fd, const void* buf, long n) {
  if (n < 0) return -1;
  int f = fault_check(FAULT_WRITE);
  if (f == FAULT_ERROR + 1) {
    errno = ENOSPC;
    return -1;
  }
  if (f == FAULT_SHORT + 1) n /= 2;
  off_t start = ::lseek(fd, 0, SEEK_CUR);
  long done = 0;
  const char* p = static_cast<const char*>(buf);
  while (done < n) {
    ssize_t w = ::write(fd, p + done, static_cast<size_t>(n - done));
    if (w < 0) {
      if (errno == EINTR) continue;
      if (done == 0) return -1;
      break;
    }
    if (w == 0) break;
    done += w;
  }
  fault_note_write(fd, start, done);
  return done;
}

int64_t host_file_seek(int fd, int64_t offset, int whence) {
  if (fault_check(FAULT_SEEK)) {
    errno = EIO;
    return -1;
  }
  off_t r = ::lseek(fd, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int host_file_cut(int fd) {
  if (fault_check(FAULT_CUT)) {
    errno = EIO;
    return -1;
  }
  off_t here = ::lseek(fd, 0, SEEK_CUR);
  if (here < 0) return -1;
  int r;
  do {
    r = ::ftruncate(fd, here);
  } while (r < 0 && errno == EINTR);
  return r < 0 ? -1 : 0;
}

int host_file_close(int fd) {
  if (fault_check(FAULT_CLOSE)) {
    // The descriptor is released all the same, as close(2) does on Linux
    // even when it reports an error.
    ::close(fd);
    errno = EIO;
    return -1;
  }
  return ::close(fd) < 0 ? -1 : 0;
}

int host_path_exists(const char* path) {
  std::string name;
  if (!system_name(path, &name)) return 0;
  struct stat st;
  return ::lstat(name.c_str(), &st) == 0 ? 1 : 0;
}

int64_t host_file_size(const char* path) {
  std::string name;
  if (!system_name(path, &name)) return 0;
  struct stat st;
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}

int64_t host_free_bytes(const char* path) {
  if (fault_free_bytes_value() >= 0) return fault_free_bytes_value();
  std::string name;
  if (!system_name(path, &name)) return -1;
  std::string dir;
  if (name == " " || name.empty()) {
    dir = ".";
  } else {
    dir = name;
    // Measure at the nearest existing directory of the path.
    for (;;) {
      struct stat st;
      if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) break;
      size_t slash = dir.find_last_of('/');
      if (slash == std::string::npos) {
        dir = ".";
        break;
      }
      dir = slash == 0 ? std::string("/") : dir.substr(0, slash);
    }
  }
  struct statvfs vfs;
  if (::statvfs(dir.c_str(), &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

int32_t host_today() {
  time_t now = ::time(nullptr);
  struct tm tm;
  ::localtime_r(&now, &tm);
  return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}
