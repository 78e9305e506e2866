#include "support/hostile_name.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/temp_dir.h"

namespace {

const char VICTIM_TEXT[] = "another user's file, which no job may touch\n";

std::string failed(const char* what, const std::string& name) {
  return std::string(what) + " " + name + ": " + std::strerror(errno);
}

std::string make_socket(const std::string& name) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (name.size() >= sizeof addr.sun_path) return "socket name too long: " + name;
  std::memcpy(addr.sun_path, name.c_str(), name.size() + 1);
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (s < 0) return failed("socket", name);
  int r = ::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  std::string out = r == 0 ? "" : failed("bind", name);
  ::close(s);
  return out;
}

}  // namespace

const std::vector<HostileCase>& hostile_cases() {
  static const std::vector<HostileCase> cases = {
      {HOSTILE_SYMLINK, "a symbolic link to another user's file"},
      {HOSTILE_DANGLING_LINK, "a dangling symbolic link"},
      {HOSTILE_HARD_LINK, "a second name of another file"},
      {HOSTILE_FIFO, "a FIFO"},
      {HOSTILE_SOCKET, "a socket"},
      {HOSTILE_DEVICE, "a character device"},
      {HOSTILE_DEVICE_LINK, "a symbolic link to /dev/null"},
      {HOSTILE_DIRECTORY, "a directory"},
  };
  return cases;
}

std::string make_hostile(HostileKind kind, const std::string& name, const std::string& victim) {
  write_file_bytes(victim, VICTIM_TEXT);
  if (geteuid() == 0 && ::chown(victim.c_str(), 65534, 65534) != 0) return failed("chown", victim);
  switch (kind) {
    case HOSTILE_SYMLINK: return ::symlink(victim.c_str(), name.c_str()) == 0 ? "" : failed("symlink", name);
    case HOSTILE_DANGLING_LINK:
      return ::symlink((victim + ".gone").c_str(), name.c_str()) == 0 ? "" : failed("symlink", name);
    case HOSTILE_HARD_LINK: return ::link(victim.c_str(), name.c_str()) == 0 ? "" : failed("link", name);
    case HOSTILE_FIFO: return ::mkfifo(name.c_str(), 0666) == 0 ? "" : failed("mkfifo", name);
    case HOSTILE_SOCKET: return make_socket(name);
    case HOSTILE_DEVICE:
      if (geteuid() == 0) return ::mknod(name.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? "" : failed("mknod", name);
      return ::symlink("/dev/null", name.c_str()) == 0 ? "" : failed("symlink", name);
    case HOSTILE_DEVICE_LINK: return ::symlink("/dev/null", name.c_str()) == 0 ? "" : failed("symlink", name);
    case HOSTILE_DIRECTORY:
      if (::mkdir(name.c_str(), 0777) != 0) return failed("mkdir", name);
      write_file_bytes(name + "/inside", VICTIM_TEXT);
      return "";
  }
  return "unknown kind";
}

NameSnapshot snapshot_name(const std::string& name) {
  NameSnapshot s;
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0) return s;
  s.exists = true;
  s.mode = st.st_mode;
  s.ino = st.st_ino;
  s.nlink = st.st_nlink;
  s.uid = st.st_uid;
  s.size = S_ISREG(st.st_mode) ? st.st_size : 0;
  if (S_ISLNK(st.st_mode)) {
    char buf[4096];
    ssize_t n = ::readlink(name.c_str(), buf, sizeof buf);
    if (n > 0) s.link.assign(buf, static_cast<size_t>(n));
  } else if (S_ISREG(st.st_mode)) {
    s.contents = read_file_bytes(name);
  } else if (S_ISDIR(st.st_mode)) {
    if (DIR* d = ::opendir(name.c_str())) {
      while (dirent* e = ::readdir(d)) s.entries.push_back(e->d_name);
      ::closedir(d);
    }
    std::sort(s.entries.begin(), s.entries.end());
  }
  return s;
}

std::string snapshot_difference(const NameSnapshot& a, const NameSnapshot& b) {
  if (a.exists != b.exists) return a.exists ? "the name is gone" : "the name was made";
  if (a.mode != b.mode) return "its type or mode changed";
  if (a.ino != b.ino) return "it is another file now";
  if (a.nlink != b.nlink) return "its link count changed";
  if (a.uid != b.uid) return "its owner changed";
  if (a.size != b.size || a.contents != b.contents) return "its contents changed";
  if (a.link != b.link) return "the link points elsewhere";
  if (a.entries != b.entries) return "the directory's entries changed";
  return "";
}
