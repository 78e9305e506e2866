#include "host/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "host/fault.h"
#include "host/file.h"
#include "host/retry.h"

namespace {

// Set the open file description lock of type (F_RDLCK, F_WRLCK or F_UNLCK)
// over the whole file (l_len 0: to the end, however far the file grows),
// past the fault seam.  0, or -1 with errno.
int set_lock(int fd, short type) {
  if (fault_check(FAULT_LOCK)) {
    errno = EIO;
    return -1;
  }
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  fl.l_pid = 0;  // must be 0 for an open file description lock
  return host_retry([&] { return ::fcntl(fd, F_OFD_SETLK, &fl); });
}

// One try of the lock.
HostLockResult try_lock(int fd, short type) {
  if (set_lock(fd, type) == 0) return HOST_LOCK_TAKEN;
  return errno == EAGAIN || errno == EACCES ? HOST_LOCK_BUSY : HOST_LOCK_FAILED;
}

double now_seconds() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void pause_seconds(double s) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(s);
  ts.tv_nsec = static_cast<long>((s - static_cast<double>(ts.tv_sec)) * 1e9);
  // Why the same ts: an interrupted sleep leaves there the time still to go.
  host_retry([&] { return ::nanosleep(&ts, &ts); });
}

// How often a lock that is busy is tried again while a wait lasts.
constexpr double RETRY_EVERY = 0.05;
// How often host_open_locked opens a name again that moved under its lock.
constexpr int REOPEN_TRIES = 8;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

HostLockResult host_lock_fd(int fd, HostLockKind kind, double wait_seconds) {
  const short type = kind == HOST_LOCK_EXCLUSIVE ? F_WRLCK : F_RDLCK;
  HostLockResult r = try_lock(fd, type);
  if (r != HOST_LOCK_BUSY || wait_seconds <= 0) return r;
  fault_step(HOST_LOCK_STEP_WAITING);
  const double until = now_seconds() + wait_seconds;
  for (;;) {
    double left = until - now_seconds();
    if (left <= 0) return HOST_LOCK_BUSY;
    pause_seconds(left < RETRY_EVERY ? left : RETRY_EVERY);
    r = try_lock(fd, type);
    if (r != HOST_LOCK_BUSY) return r;
  }
}

HostLockResult host_lock_named(int fd, const char* path, HostLockKind kind, double wait_seconds) {
  HostLockResult r = host_lock_fd(fd, kind, wait_seconds);
  if (r != HOST_LOCK_TAKEN) return r;
  std::string name;
  struct stat held, named;
  if (::fstat(fd, &held) != 0) {
    int e = errno;
    host_lock_release(fd);
    errno = e;
    return HOST_LOCK_FAILED;
  }
  if (!host_system_name(path, &name) || ::stat(name.c_str(), &named) != 0 || !same_file(held, named)) {
    host_lock_release(fd);
    return HOST_LOCK_MOVED;
  }
  return HOST_LOCK_TAKEN;
}

HostLockResult host_lock_probe(int fd, HostLockKind kind) {
  if (fault_check(FAULT_LOCK)) return HOST_LOCK_FAILED;
  struct flock fl {};
  fl.l_type = kind == HOST_LOCK_EXCLUSIVE ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  fl.l_pid = 0;
  if (host_retry([&] { return ::fcntl(fd, F_OFD_GETLK, &fl); }) != 0) return HOST_LOCK_FAILED;
  return fl.l_type == F_UNLCK ? HOST_LOCK_TAKEN : HOST_LOCK_BUSY;
}

int host_lock_release(int fd) { return set_lock(fd, F_UNLCK) == 0 ? 0 : -1; }

namespace {

// Open path as how says; -1 with errno otherwise.
int open_for(const char* path, HostLockOpen how) {
  const int flags = how == HOST_OPEN_READING ? O_RDONLY : how == HOST_OPEN_WRITING ? O_RDWR : O_RDWR | O_NOFOLLOW;
  // Why O_NONBLOCK: opening a FIFO would otherwise wait for a writer or a
  // reader (a cron job that nothing can end but SIGKILL); what is no regular
  // file is refused below in any case.  It has no effect on a regular file.
  int fd = host_file_open_flags(path, flags | O_NONBLOCK | O_NOCTTY, 0);
  if (fd < 0) return -1;
  struct stat st;
  const bool seen = ::fstat(fd, &st) == 0;
  if (!seen || !S_ISREG(st.st_mode)) {
    int e = !seen ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    host_file_close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

}  // namespace

int host_open_locked(const char* path, HostLockOpen how, HostLockKind kind, double wait_seconds,
                     HostLockResult* result) {
  const double until = now_seconds() + (wait_seconds > 0 ? wait_seconds : 0);
  for (int tries = 0; tries < REOPEN_TRIES; ++tries) {
    int fd = open_for(path, how);
    if (fd < 0) {
      *result = HOST_LOCK_FAILED;
      return -1;
    }
    double left = until - now_seconds();
    HostLockResult r = host_lock_named(fd, path, kind, left > 0 ? left : 0);
    if (r == HOST_LOCK_TAKEN) {
      *result = r;
      return fd;
    }
    int e = errno;
    host_file_close(fd);
    errno = e;
    if (r != HOST_LOCK_MOVED) {
      *result = r;
      return -1;
    }
  }
  // Why busy: a name that keeps getting new files is being worked on by
  // another program.
  *result = HOST_LOCK_BUSY;
  return -1;
}

int host_file_stamp(int fd, HostFileStamp* stamp) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
  stamp->device = static_cast<uint64_t>(st.st_dev);
  stamp->inode = static_cast<uint64_t>(st.st_ino);
  stamp->size = static_cast<int64_t>(st.st_size);
  stamp->mtime_sec = static_cast<int64_t>(st.st_mtim.tv_sec);
  stamp->mtime_nsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
  return 1;
}

int host_name_stamp(const char* path, HostFileStamp* stamp) {
  std::string name;
  struct stat st;
  if (!host_system_name(path, &name) || ::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  stamp->device = static_cast<uint64_t>(st.st_dev);
  stamp->inode = static_cast<uint64_t>(st.st_ino);
  stamp->size = static_cast<int64_t>(st.st_size);
  stamp->mtime_sec = static_cast<int64_t>(st.st_mtim.tv_sec);
  stamp->mtime_nsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
  return 1;
}

int host_file_unchanged(const char* path, const HostFileStamp& stamp) {
  std::string name;
  struct stat st;
  if (!host_system_name(path, &name) || ::lstat(name.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_dev) == stamp.device && static_cast<uint64_t>(st.st_ino) == stamp.inode &&
                 static_cast<int64_t>(st.st_size) == stamp.size &&
                 static_cast<int64_t>(st.st_mtim.tv_sec) == stamp.mtime_sec &&
                 static_cast<int64_t>(st.st_mtim.tv_nsec) == stamp.mtime_nsec
             ? 1
             : 0;
}
