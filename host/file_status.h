// What the system says about a file by its name: kind, size and the local
// time of its last change.
#pragma once
#include <cstdint>

struct HostFileStatus {
  bool regular;  // a regular file (after following symbolic links)
  bool directory;
  int64_t size;  // bytes
  // The modification time in local time.
  int year, month, day, hour, minute, second;
};

// 0 with *st filled (a symbolic link is followed, as ls -L shows it), or -1
// with errno set when the name cannot be looked at (ENOENT: nothing there).
int host_file_status(const char* path, HostFileStatus* st);

// *st filled from a kind, a size and a modification time in seconds since
// the epoch (converted to local time here).  0, or -1 with errno EOVERFLOW
// when the time has no local form.
int host_file_status_of(bool regular, bool directory, int64_t size, int64_t mtime_seconds, HostFileStatus* st);
