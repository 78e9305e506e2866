#include "host/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "host/fault.h"
#include "host/file.h"
#include "host/file_sync.h"
#include "host/fresh_name.h"
#include "host/path_parts.h"
#include "host/retry.h"

namespace {

void fill_id(const struct stat& st, HostFileId* id) {
  id->device = static_cast<uint64_t>(st.st_dev);
  id->inode = static_cast<uint64_t>(st.st_ino);
  id->mode = static_cast<uint32_t>(st.st_mode & 07777);
  id->owner = static_cast<uint32_t>(st.st_uid);
  id->group = static_cast<uint32_t>(st.st_gid);
}

// Force a directory's entries to the disk.  Why the result does not count:
// some file systems cannot sync a directory, and the rename is done already.
void sync_dir(const std::string& dir) { (void)host_dir_sync(dir.c_str()); }

// The fault seam's say on giving a file a name: false (errno EIO) when it is
// to fail.
bool rename_passes() {
  if (!fault_check(FAULT_RENAME)) return true;
  errno = EIO;
  return false;
}

// rename(2) of two system names, past the fault seam.
int rename_system(const std::string& from, const std::string& to) {
  return rename_passes() ? ::rename(from.c_str(), to.c_str()) : -1;
}

}  // namespace

int host_name_id(const char* path, HostFileId* id) {
  std::string name;
  if (!host_system_name(path, &name)) return 0;
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  fill_id(st, id);
  return 1;
}

int host_fd_id(int fd, HostFileId* id) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  fill_id(st, id);
  return 1;
}

int host_fd_is_plain(int fd) {
  struct stat st;
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 ? 1 : 0;
}

int host_same_file(const HostFileId& a, const HostFileId& b) {
  return a.device == b.device && a.inode == b.inode ? 1 : 0;
}

int host_fd_is_name(int fd, const char* path) {
  HostFileId open_id, name_id;
  if (!host_fd_id(fd, &open_id) || !host_name_id(path, &name_id)) return 0;
  return host_same_file(open_id, name_id);
}

int host_remove_own(const char* path, int fd) {
  std::string name;
  if (!host_fd_is_name(fd, path) || !host_system_name(path, &name)) return 0;
  return ::unlink(name.c_str()) == 0 ? 1 : 0;
}

int host_dir_writable(const char* path) {
  std::string name;
  if (!host_system_name(path, &name)) return 0;
  std::string dir = name == " " ? std::string(".") : host_dir_of(name);
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  // Why the effective ids: they are what a create is checked against.
  return ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 1 : 0;
}

namespace {

// 1 when path names, without a symbolic link, a regular file this process
// may write; *st gets its status.
int writable_regular(const char* path, struct stat* st) {
  std::string name;
  if (!host_system_name(path, &name)) return 0;
  if (::lstat(name.c_str(), st) != 0 || !S_ISREG(st->st_mode)) return 0;
  return ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0 ? 1 : 0;
}

}  // namespace

int host_file_writable(const char* path) {
  struct stat st;
  return writable_regular(path, &st) && st.st_nlink == 1 && st.st_uid == ::geteuid() ? 1 : 0;
}

int host_file_writable_in_place(const char* path) {
  struct stat st;
  return writable_regular(path, &st);
}

namespace {

// Take fd, just made exclusively under the name candidate, as the new file
// of r.  0, or -1 with the file closed and its name removed.
int take_made(int fd, const std::string& candidate, HostReplace* r) {
  int own = host_retry([&] { return ::fcntl(fd, F_DUPFD_CLOEXEC, 3); });
  if (own < 0 || !host_fd_id(fd, &r->made)) {
    if (own >= 0) ::close(own);
    host_file_close(fd);
    std::string system;
    if (host_system_name(candidate.c_str(), &system)) ::unlink(system.c_str());
    return -1;
  }
  r->fd = fd;
  r->own_fd = own;
  r->name = candidate;
  return 0;
}

void clear_replace(HostReplace* r) {
  r->fd = -1;
  r->own_fd = -1;
  r->name.clear();
  r->made = HostFileId{};
  r->put = false;
}

}  // namespace

int host_replace_begin_at(const char* temp, HostReplace* r) {
  clear_replace(r);
  if (!temp || !*temp) return -1;
  const int fd = host_file_create_new_mode(temp, 0600);
  if (fd < 0) return -1;
  return take_made(fd, temp, r);
}

int host_replace_give(HostReplace* r, const HostFileId& like) {
  if (r->own_fd < 0) return -1;
  struct stat st;
  if (::fstat(r->own_fd, &st) != 0) return -1;
  if (st.st_uid != like.owner || st.st_gid != like.group) {
    // Why the two tries: root can give the file to the old owner; anybody
    // may still give it the old group when it is one of theirs.
    if (::fchown(r->own_fd, like.owner, like.group) != 0) (void)::fchown(r->own_fd, static_cast<uid_t>(-1), like.group);
  }
  // Why after the owner: a change of owner clears the set-id bits.
  return host_file_set_mode(r->own_fd, static_cast<int>(like.mode)) == 0 ? 0 : -1;
}

int host_replace_ready(HostReplace* r, const HostFileId& like) {
  if (host_replace_give(r, like) != 0) return -1;
  return host_file_sync_all(r->own_fd) == 0 ? 0 : -1;
}

int host_replace_rename(HostReplace* r, const char* path, bool free_name) {
  if (r->own_fd < 0 || r->put) return -1;
  // Why: only the file made here may take the path's place.
  HostFileId now;
  if (!host_name_id(r->name.c_str(), &now) || !host_same_file(now, r->made)) return -1;
  if (free_name) {
    if (host_file_put_in_place(r->name.c_str(), path, false) != 0) return -1;
  } else {
    std::string from, to;
    if (!host_system_name(r->name.c_str(), &from) || !host_system_name(path, &to)) return -1;
    if (rename_system(from, to) != 0) return -1;
  }
  r->put = true;
  return 0;
}

int host_replace_put(HostReplace* r, const char* path) {
  if (host_replace_rename(r, path, false) != 0) return -1;
  host_sync_dir_of(path);
  return 0;
}

int host_replace_take_name(HostReplace* r, const char* path) {
  if (host_replace_rename(r, path, true) != 0) return -1;
  host_sync_dir_of(path);
  return 0;
}

void host_sync_dir_of(const char* path) {
  std::string name;
  if (host_system_name(path, &name)) sync_dir(host_dir_of(name));
}

int host_remove_made_by(const char* path, uint32_t owner) {
  std::string name;
  struct stat st;
  if (!host_system_name(path, &name) || ::lstat(name.c_str(), &st) != 0) return 0;
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != owner) return 0;
  return ::unlink(name.c_str()) == 0 ? 1 : 0;
}

namespace {

void close_descriptors(HostReplace* r) {
  if (r->fd >= 0) host_file_close(r->fd);
  if (r->own_fd >= 0) host_file_close(r->own_fd);
  r->fd = r->own_fd = -1;
}

}  // namespace

HostReplace::HostReplace(HostReplace&& other) noexcept { *this = std::move(other); }

HostReplace& HostReplace::operator=(HostReplace&& other) noexcept {
  if (this == &other) return *this;
  close_descriptors(this);
  fd = other.fd;
  own_fd = other.own_fd;
  name = std::move(other.name);
  made = other.made;
  put = other.put;
  other.fd = other.own_fd = -1;
  return *this;
}

HostReplace::~HostReplace() { close_descriptors(this); }

void host_replace_drop(HostReplace* r) {
  if (r->own_fd >= 0) {
    ::close(r->own_fd);
    r->own_fd = -1;
    if (!r->put) {
      HostFileId now;
      if (host_name_id(r->name.c_str(), &now) && host_same_file(now, r->made)) {
        std::string system;
        if (host_system_name(r->name.c_str(), &system)) ::unlink(system.c_str());
      }
    }
  }
}

HostFileId host_new_file_like() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  HostFileId like{};
  like.mode = 0666 & ~static_cast<uint32_t>(mask);
  like.owner = static_cast<uint32_t>(::geteuid());
  like.group = static_cast<uint32_t>(::getegid());
  return like;
}

// ---- Output files.

int host_file_create_beside(const char* path, std::string* temp) {
  if (!path || !*path) return -1;
  // The directory part with its slash ("" for a bare name), and the last part.
  const std::string whole = path;
  const size_t at = host_path_base_at(whole);
  const std::string dir = whole.substr(0, at), base = whole.substr(at);
  if (base.empty()) {
    errno = EISDIR;
    return -1;
  }
  return host_file_create_fresh(dir + "." + base + ".", ".part", 0666, temp);
}

namespace {

// The process id of a name of host_file_create_beside's form for the last
// component base ("." base "." PID "-" digits ".part"), or 0 for any other name.
long beside_maker(const std::string& entry, const std::string& base) {
  const std::string head = "." + base + ".", tail = ".part";
  if (entry.size() <= head.size() + tail.size() || entry.compare(0, head.size(), head) != 0 ||
      entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0)
    return 0;
  const std::string middle = entry.substr(head.size(), entry.size() - head.size() - tail.size());
  const size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size() || dash > 9) return 0;
  for (size_t k = 0; k < middle.size(); ++k) {
    if (k != dash && (middle[k] < '0' || middle[k] > '9')) return 0;
  }
  return std::stol(middle.substr(0, dash));
}

// True when no process of that id runs (one of another user's counts as
// running).
bool process_gone(long pid) { return pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

}  // namespace

int host_file_remove_left_beside(const char* path) {
  std::string name;
  if (!host_system_name(path, &name)) return 0;
  const std::string base = name.substr(host_path_base_at(name));
  if (base.empty()) return 0;
  const std::string dir = host_dir_of(name);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  std::vector<std::string> left;
  while (const struct dirent* e = ::readdir(d)) {
    const long pid = beside_maker(e->d_name, base);
    if (pid > 0 && process_gone(pid)) left.push_back(e->d_name);
  }
  ::closedir(d);
  const std::string prefix = host_path_base_at(name) == 0 ? "" : dir + "/";
  int removed = 0;
  for (const std::string& entry : left) {
    const std::string full = prefix + entry;
    struct stat st;
    if (::lstat(full.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid()) continue;
    if (::unlink(full.c_str()) == 0) ++removed;
  }
  if (removed > 0) sync_dir(dir);
  return removed;
}

int host_file_replaceable(const char* path) {
  std::string name;
  if (!host_system_name(path, &name)) return 1;
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0) return 1;
  return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? 1 : 0;
}

int host_file_put_in_place(const char* temp_name, const char* path_name, bool replace) {
  // Why the system's names: the rename takes them as the system sees them.
  std::string temp_system, path_system;
  if (!host_system_name(temp_name, &temp_system) || !host_system_name(path_name, &path_system)) return -1;
  if (!rename_passes()) return -1;
  const char* temp = temp_system.c_str();
  const char* path = path_system.c_str();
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

int host_file_remove(const char* path) {
  std::string name;
  return host_system_name(path, &name) && ::unlink(name.c_str()) == 0 ? 0 : -1;
}
