#include "host/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/fault.h"
#include "host/retry.h"

namespace {

HostEntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return HOST_ENTRY_FILE;
  if (S_ISDIR(mode)) return HOST_ENTRY_FOLDER;
  if (S_ISLNK(mode)) return HOST_ENTRY_LINK;
  if (S_ISFIFO(mode)) return HOST_ENTRY_FIFO;
  if (S_ISSOCK(mode)) return HOST_ENTRY_SOCKET;
  return HOST_ENTRY_DEVICE;
}

// The directory stream that closes itself.
struct OpenFolder {
  DIR* dir = nullptr;
  ~OpenFolder() {
    if (dir) ::closedir(dir);
  }
};

}  // namespace

int host_folder_read(const char* path, HostFolder* out) {
  out->entries.clear();
  out->device = out->inode = 0;
  if (fault_check(FAULT_OPEN)) {
    errno = EIO;
    return -1;
  }
  // Why O_DIRECTORY: a FIFO or a device is refused at once, never opened
  // (an open of a FIFO would wait for a writer).
  const int fd = host_retry([&] { return ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY); });
  if (fd < 0) return -1;
  OpenFolder folder;
  folder.dir = ::fdopendir(fd);
  if (!folder.dir) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  struct stat own;
  if (::fstat(fd, &own) != 0) return -1;
  out->device = own.st_dev;
  out->inode = own.st_ino;
  size_t used = 0;
  for (;;) {
    errno = 0;
    const struct dirent* d = ::readdir(folder.dir);
    if (!d) {
      if (errno != 0) {
        const int error = errno;
        out->entries.clear();
        errno = error;
        return -1;
      }
      break;
    }
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    // Why the entries are reused: a walk reads folder after folder into the
    // same *out, and their names' memory stays allocated.
    if (used == out->entries.size()) out->entries.emplace_back();
    HostEntry& e = out->entries[used++];
    e.name.assign(name);
    e.error = 0;
    struct stat s;
    if (host_retry([&] { return ::fstatat(fd, name, &s, AT_SYMLINK_NOFOLLOW); }) != 0) {
      e.kind = errno == ENOENT ? HOST_ENTRY_GONE : HOST_ENTRY_UNSEEN;
      e.error = errno;
      e.size = e.mtime_seconds = 0;
      e.mtime_nanoseconds = 0;
      e.device = e.inode = 0;
      continue;
    }
    e.kind = kind_of(s.st_mode);
    e.size = static_cast<int64_t>(s.st_size);
    e.mtime_seconds = static_cast<int64_t>(s.st_mtim.tv_sec);
    e.mtime_nanoseconds = static_cast<int32_t>(s.st_mtim.tv_nsec);
    e.device = s.st_dev;
    e.inode = s.st_ino;
  }
  out->entries.resize(used);
  return 0;
}

bool host_real_path(const char* path, std::string* out) {
  char* full = ::realpath(path, nullptr);
  if (!full) return false;
  out->assign(full);
  std::free(full);
  return true;
}

void host_time_now(int64_t* seconds, int32_t* nanoseconds) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  *seconds = static_cast<int64_t>(now.tv_sec);
  *nanoseconds = static_cast<int32_t>(now.tv_nsec);
}
