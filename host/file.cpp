#include "host/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/charset.h"
#include "host/fault.h"
#include "host/io_full.h"
#include "host/path_parts.h"
#include "host/retry.h"
#include "host/run_write_plan.h"

namespace {

bool g_sjis_paths = false;

// The file position this layer keeps for a descriptor it opened.
struct Kept {
  bool on;
  int64_t pos;
  int64_t size;  // the file's size as this layer last learnt it, -1 when unknown
};
// Indexed by descriptor, grown as descriptors come, so that every descriptor
// opened here is kept whatever its number.
std::vector<Kept> g_kept;

Kept* kept(int fd) {
  return fd >= 0 && static_cast<size_t>(fd) < g_kept.size() && g_kept[static_cast<size_t>(fd)].on
             ? &g_kept[static_cast<size_t>(fd)]
             : nullptr;
}

void keep(int fd, int64_t size) {
  if (static_cast<size_t>(fd) >= g_kept.size()) g_kept.resize(static_cast<size_t>(fd) + 1);
  g_kept[static_cast<size_t>(fd)] = Kept{true, 0, size};
}

// What a call on a descriptor that this layer did not open (or has closed)
// gives: -1 with EBADF.
long not_kept() {
  errno = EBADF;
  return -1;
}

// What a call whose counts or offset are out of range gives: -1 with EINVAL.
long invalid() {
  errno = EINVAL;
  return -1;
}

// done bytes were written at start: a known size grows to cover them.
void note_size(Kept* k, int64_t start, long done) {
  if (k->size >= 0 && done > 0 && start + done > k->size) k->size = start + done;
}

// One read-ahead buffer: bytes [start, start + length) of descriptor
// fd_plus_one - 1 (0: holds nothing).
struct ReadAhead {
  int fd_plus_one;
  int64_t start;
  long length;
  unsigned long used;  // when it last served a read, for reuse
  unsigned char data[HOST_READ_AHEAD];
};
constexpr int AHEAD_SLOTS = 4;
ReadAhead g_ahead[AHEAD_SLOTS];
unsigned long g_ahead_clock = 0;

void drop_ahead(int fd) {
  for (ReadAhead& a : g_ahead)
    if (a.fd_plus_one == fd + 1) a.fd_plus_one = 0;
}

// Put the n bytes just written at offset into the buffer that holds them.
void patch_ahead(int fd, const char* p, long n, int64_t offset) {
  for (ReadAhead& a : g_ahead) {
    if (a.fd_plus_one != fd + 1) continue;
    int64_t from = offset > a.start ? offset : a.start;
    int64_t to = offset + n < a.start + a.length ? offset + n : a.start + a.length;
    if (from < to) std::memcpy(a.data + (from - a.start), p + (from - offset), static_cast<size_t>(to - from));
  }
}

// pread until n bytes or the end of the file.  Returns the count, or -1.
long pread_full(int fd, void* buf, long n, int64_t offset) {
  HostIoResult r = host_io_buffer(HOST_IO_PREAD, fd, buf, n, offset);
  return r.failed ? -1 : r.done;
}

// pwritev until every byte, the device refusing more, or an error.  Returns
// the count written, or -1 for an error before the first byte (the iovecs
// are used up on the way).
long pwritev_full(int fd, struct iovec* iov, int used, int64_t offset) {
  HostIoResult r = host_io_full(HOST_IO_PWRITE, fd, iov, used, offset);
  return r.failed && r.done == 0 ? -1 : r.done;
}

// Write bytes [0, n) of runs of unit bytes at offset as the plan of
// host/run_write_plan.h says, mark standing in for the first byte of a run
// that a kill could leave half written.  Returns how many bytes from the
// start are in the file as given: n on success.
long write_runs_untorn(int fd, const char* p, long unit, long n, int64_t offset, char mark) {
  RunWritePlan plan = run_write_plan(offset, unit, n);
  RunWrite step;
  long final_to = 0;
  while (run_write_next(&plan, &step)) {
    struct iovec iov[3];
    int used = 0;
    long marked = step.mark_at < 0 ? step.to : step.mark_at;
    iov[used++] = {const_cast<char*>(p + step.from), static_cast<size_t>(marked - step.from)};
    if (step.mark_at >= 0) {
      iov[used++] = {&mark, 1};
      iov[used++] = {const_cast<char*>(p + marked + 1), static_cast<size_t>(step.to - marked - 1)};
    }
    long w = pwritev_full(fd, iov, used, offset + step.from);
    long reached = step.from + (w > 0 ? w : 0);
    long good = reached < marked ? reached : marked;
    if (good > final_to) final_to = good;
    if (reached != step.to) break;
  }
  return final_to;
}

// Write the first n bytes of the pieces back to back at the kept position,
// in one system call unless the device takes them in parts; the read-ahead
// buffer, the known size and the position follow what reached the file, and
// the write log gets one entry for the whole.  Returns the count written, or
// -1 for an error before the first byte.
long write_kept(int fd, Kept* k, const HostPiece* pieces, int count, long n) {
  struct iovec iov[HOST_MAX_PIECES];
  int used = 0;
  for (long left = n; used < count && left > 0; ++used) {
    long take = pieces[used].length < left ? pieces[used].length : left;
    iov[used] = {const_cast<void*>(pieces[used].data), static_cast<size_t>(take)};
    left -= take;
  }
  const int64_t start = k->pos;
  const long done = pwritev_full(fd, iov, used, start);
  if (done < 0) return -1;
  long at = 0;
  for (int i = 0; i < used && at < done; ++i) {
    long got = done - at < pieces[i].length ? done - at : pieces[i].length;
    patch_ahead(fd, static_cast<const char*>(pieces[i].data), got, start + at);
    at += got;
  }
  fault_note_write(fd, start, done);
  note_size(k, start, done);
  k->pos = start + done;
  return done;
}

// Read up to n bytes at offset of a kept descriptor through its read-ahead
// buffer.
long read_ahead(int fd, void* buf, long n, int64_t offset) {
  if (n > HOST_READ_AHEAD) return pread_full(fd, buf, n, offset);
  ReadAhead* hit = nullptr;
  for (ReadAhead& a : g_ahead) {
    if (a.fd_plus_one == fd + 1 && offset >= a.start && offset + n <= a.start + a.length) hit = &a;
  }
  if (!hit) {
    // Refill the descriptor's own buffer, else an empty one, else the one
    // unused longest.
    for (ReadAhead& a : g_ahead)
      if (a.fd_plus_one == fd + 1) hit = &a;
    for (ReadAhead& a : g_ahead)
      if (!hit && a.fd_plus_one == 0) hit = &a;
    if (!hit) {
      hit = &g_ahead[0];
      for (ReadAhead& a : g_ahead)
        if (a.used < hit->used) hit = &a;
    }
    hit->fd_plus_one = 0;
    long got = pread_full(fd, hit->data, HOST_READ_AHEAD, offset);
    if (got < 0) return -1;
    hit->fd_plus_one = fd + 1;
    hit->start = offset;
    hit->length = got;
  }
  hit->used = ++g_ahead_clock;
  long have = static_cast<long>(hit->start + hit->length - offset);
  long take = n < have ? n : have;
  std::memcpy(buf, hit->data + (offset - hit->start), static_cast<size_t>(take));
  return take;
}

}  // namespace

bool host_system_name(const char* path, std::string* out) {
  if (!path) return false;
  if (!g_sjis_paths) {
    out->assign(path);
    return true;
  }
  return sjis_to_locale(path, std::strlen(path), out);
}

namespace {

// True when an open with these flags leaves the file empty: it was emptied,
// or it was made new (exclusively created).  Its size is then known to be 0.
bool opened_empty(int flags) { return (flags & O_TRUNC) != 0 || (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL); }

// Open the system's name with flags and keep the descriptor's position.
int open_named(const std::string& name, int flags, mode_t mode = 0666) {
  int fd = host_retry([&] { return ::open(name.c_str(), flags | O_CLOEXEC, mode); });
  if (fd >= 0) {
    // Why the drop: a descriptor closed behind this layer's back may come
    // back for another file.
    drop_ahead(fd);
    keep(fd, opened_empty(flags) ? 0 : -1);
  }
  return fd;
}

// The system's name of path, after the fault seam's say on an open.
bool name_for_open(const char* path, std::string* name) {
  if (!host_system_name(path, name)) {
    errno = ENOENT;
    return false;
  }
  if (fault_check(FAULT_OPEN)) {
    errno = EIO;
    return false;
  }
  return true;
}

int open_with(const char* path, int flags) {
  std::string name;
  return name_for_open(path, &name) ? open_named(name, flags) : -1;
}

}  // namespace

int host_file_open_flags(const char* path, int flags, int mode) {
  std::string name;
  return name_for_open(path, &name) ? open_named(name, flags, static_cast<mode_t>(mode)) : -1;
}

void host_paths_are_sjis(bool on) { g_sjis_paths = on; }

int host_file_create(const char* path) { return open_with(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW); }

int host_file_create_new(const char* path) { return open_with(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW); }

int host_file_create_new_mode(const char* path, int mode) {
  return host_file_open_flags(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode & 07777);
}

namespace {

// Close a descriptor opened here that the caller never sees.
void forget_and_close(int fd) {
  drop_ahead(fd);
  if (Kept* k = kept(fd)) k->on = false;
  ::close(fd);
}

// A regular file with one name, of this process's own user.
bool plain_file(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid(); }

}  // namespace

int host_file_open_plain(const char* path) {
  std::string name;
  if (!name_for_open(path, &name)) return -1;
  int fd = open_named(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd >= 0 || errno != EEXIST) return fd;
  // Why the look before the open: opening a device or a FIFO can itself do
  // something (block, rewind a tape, take a terminal), so only a name that
  // is a plain file now is opened, and the open must reach that same file.
  struct stat seen;
  if (::lstat(name.c_str(), &seen) != 0) return -1;
  if (!plain_file(seen)) {
    errno = EEXIST;
    return -1;
  }
  fd = open_named(name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !plain_file(st) || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) {
    forget_and_close(fd);
    errno = EEXIST;
    return -1;
  }
  // O_NONBLOCK has no effect on a regular file; it is left set.
  return fd;
}

int host_file_set_mode(int fd, int mode) {
  if (fault_check(FAULT_MODE)) {
    errno = EIO;
    return -1;
  }
  return host_retry([&] { return ::fchmod(fd, static_cast<mode_t>(mode & 07777)); }) == 0 ? 0 : -1;
}

int host_file_narrow_mode(int fd, int mode) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return host_file_set_mode(fd, static_cast<int>(st.st_mode & 07777) & mode);
}

int host_file_mode(const char* path) {
  std::string name;
  struct stat st;
  if (!host_system_name(path, &name) || ::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

namespace {

// Open an existing file that must be a regular one.  Why O_NONBLOCK: the open
// of a FIFO waits for a writer, of a device can do something; neither is
// waited for, and what is not a regular file is closed again at once and
// fails with EISDIR for a directory, else EINVAL (O_NONBLOCK means nothing
// for a regular file and is left).
int open_regular(const char* path, int flags) {
  int fd = open_with(path, flags | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool directory = S_ISDIR(st.st_mode);
    forget_and_close(fd);
    errno = directory ? EISDIR : EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace

int host_file_open_rw(const char* path) { return open_regular(path, O_RDWR); }

int host_file_open_read(const char* path) { return open_regular(path, O_RDONLY); }

int64_t host_file_next_data(int fd, int64_t offset) {
  // Why the descriptor's own offset may move: this layer keeps the file
  // position itself and transfers with positioned reads and writes.
  const off_t data = ::lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
  if (data >= 0) return static_cast<int64_t>(data);
  return errno == ENXIO ? -1 : offset;
}

int64_t host_file_next_hole(int fd, int64_t offset) {
  const off_t hole = ::lseek(fd, static_cast<off_t>(offset), SEEK_HOLE);
  return hole >= 0 ? static_cast<int64_t>(hole) : -1;
}

long host_file_read(int fd, void* buf, long n) {
  if (n < 0) return invalid();
  n = fault_transfer(FAULT_READ, n);
  if (n < 0) return -1;
  Kept* k = kept(fd);
  if (!k) return not_kept();
  long got = read_ahead(fd, buf, n, k->pos);
  if (got > 0) k->pos += got;
  return got;
}

long host_file_pread(int fd, void* buf, long n, int64_t offset) {
  if (n < 0 || offset < 0) return invalid();
  n = fault_transfer(FAULT_READ, n);
  if (n < 0) return -1;
  if (!kept(fd)) return not_kept();
  return pread_full(fd, buf, n, offset);
}

long host_file_write(int fd, const void* buf, long n) {
  const HostPiece piece{buf, n};
  return host_file_write_joined(fd, &piece, 1);
}

long host_file_write_joined(int fd, const HostPiece* pieces, int count) {
  if (count < 0 || count > HOST_MAX_PIECES) return invalid();
  long total = 0;
  for (int i = 0; i < count; ++i) {
    if (pieces[i].length < 0) return invalid();
    total += pieces[i].length;
  }
  long n = fault_transfer(FAULT_WRITE, total);
  if (n < 0) return -1;
  Kept* k = kept(fd);
  if (!k) return not_kept();
  return write_kept(fd, k, pieces, count, n);
}

long host_file_write_runs(int fd, const void* data, long unit, int count, int64_t offset, char mark) {
  if (unit < 0 || count < 0 || offset < 0) return invalid();
  Kept* k = kept(fd);
  if (!k) return not_kept();
  const char* p = static_cast<const char*>(data);
  long n = fault_transfer(FAULT_WRITE, static_cast<long>(count) * unit);
  if (n < 0) n = 0;  // a failed write leaves nothing written and the position at offset
  long done = write_runs_untorn(fd, p, unit, n, offset, mark);
  if (done == n) {
    patch_ahead(fd, p, done, offset);
    note_size(k, offset, done);
  } else {
    // Why: after a failure the bytes in the file, and how far a segment
    // reached past what is final, are not known here.
    drop_ahead(fd);
    k->size = -1;
  }
  k->pos = offset + done;
  if (fault_logging()) {
    for (long at = 0; at < done; at += unit) fault_note_write(fd, offset + at, done - at < unit ? done - at : unit);
  }
  return done;
}

int64_t host_file_seek(int fd, int64_t offset, int whence) {
  if (fault_check(FAULT_SEEK)) {
    errno = EIO;
    return -1;
  }
  Kept* k = kept(fd);
  if (!k) return not_kept();
  if (whence == SEEK_SET || whence == SEEK_CUR) {
    int64_t to = whence == SEEK_SET ? offset : k->pos + offset;
    if (to < 0) {
      errno = EINVAL;
      return -1;
    }
    k->pos = to;
    return to;
  }
  off_t r = ::lseek(fd, static_cast<off_t>(offset), whence);
  if (r < 0) return -1;
  k->pos = static_cast<int64_t>(r);
  if (whence == SEEK_END && offset == 0) k->size = k->pos;
  return k->pos;
}

int host_file_cut(int fd) {
  if (fault_check(FAULT_CUT)) {
    errno = EIO;
    return -1;
  }
  drop_ahead(fd);
  Kept* k = kept(fd);
  if (!k) return static_cast<int>(not_kept());
  // Why: a store at the end of a memo file cuts it where it already ends.
  if (k->size == k->pos) return 0;
  int r = host_retry([&] { return ::ftruncate(fd, static_cast<off_t>(k->pos)); });
  if (r < 0) {
    k->size = -1;
    return -1;
  }
  k->size = k->pos;
  return 0;
}

int host_file_dup(int fd) {
  if (!kept(fd)) return static_cast<int>(not_kept());
  const int copy = host_retry([&] { return ::fcntl(fd, F_DUPFD_CLOEXEC, 3); });
  if (copy >= 0) {
    drop_ahead(copy);
    keep(copy, -1);
  }
  return copy;
}

int host_file_close(int fd) {
  drop_ahead(fd);
  if (Kept* k = kept(fd)) k->on = false;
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
  if (!host_system_name(path, &name)) return 0;
  struct stat st;
  return ::lstat(name.c_str(), &st) == 0 ? 1 : 0;
}

int64_t host_file_size(const char* path) {
  std::string name;
  if (!host_system_name(path, &name)) return 0;
  struct stat st;
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}

int64_t host_free_bytes(const char* path) {
  if (fault_free_bytes_value() >= 0) return fault_free_bytes_value();
  std::string name;
  if (!host_system_name(path, &name)) return -1;
  std::string dir;
  if (name == " " || name.empty()) {
    dir = ".";
  } else {
    dir = name;
    // Measure at the nearest existing directory of the path.
    for (;;) {
      struct stat st;
      if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) break;
      dir = host_dir_of(dir);
      if (dir == ".") break;
    }
  }
  struct statvfs vfs;
  if (::statvfs(dir.c_str(), &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

bool host_current_dir(std::string* out) {
  std::vector<char> buf(4096);
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) {
      out->assign(buf.data());
      return (*out)[0] == '/';
    }
    if (errno != ERANGE || buf.size() > (1u << 20)) return false;
    buf.resize(buf.size() * 2);
  }
}

int32_t host_today() {
  time_t now = ::time(nullptr);
  struct tm tm;
  ::localtime_r(&now, &tm);
  return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}
