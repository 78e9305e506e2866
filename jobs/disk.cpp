// File sizes and free space.  Linux has no drive letters: a name is measured
// in the file system of its nearest existing directory, and the scratch name
// " " stands for the current directory.  Why no current_drive/select_drive:
// measuring never changes the current directory, so there is nothing to
// remember and put back.
#include <cstdint>

#include "host/file.h"
#include "jobs/disk.h"

int32_t file_size(const char* name) {
  int64_t size = host_file_size(name);
  // Why: the size is a signed 32-bit number; a larger file counts as the
  // largest it can hold.
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

int64_t disk_free(const char* path) {
  int64_t free = host_free_bytes(path);
  return free < 0 ? 0 : free;
}

int has_disk_space(char* path, int64_t need) {
  bool current_dir = path[0] == ' ' && path[1] == 0;
  // Stands where the drive-letter test was: only a full path or the current
  // directory names a place that can be measured.
  if (!current_dir && path[0] != '/') return 0;
  return disk_free(path) > need ? 1 : 0;
}
