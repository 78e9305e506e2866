// What the system says about a file by its name: kind, size and the local
// time of its last change.
#pragma once
#include <cstdint>

struct HostFileStatus {
  bool regular;      // a regular file (after following symbolic links)
  bool directory;
  int64_t size;      // bytes
  // The modification time in local time.
  int year, month, day, hour, minute, second;
};

// 0 with *st filled (a symbolic link is followed, as ls -L shows it), or -1
// with errno set when the name cannot be looked at (ENOENT: nothing there).
int host_file_status(const char* path, HostFileStatus* st);
