// Folders as a walk over a tree reads them: the full name of a folder, and
// the entries of one folder, each with what the system says of it without
// following a symbolic link.  Names are bytes as the system has them (never
// converted): a name need not be UTF-8, and it may hold any byte but the
// slash and NUL.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum HostEntryKind {
  HOST_ENTRY_FILE,    // a regular file
  HOST_ENTRY_FOLDER,  // a directory
  HOST_ENTRY_LINK,    // a symbolic link (never followed here)
  HOST_ENTRY_FIFO,
  HOST_ENTRY_SOCKET,
  HOST_ENTRY_DEVICE,  // a character or block device
  HOST_ENTRY_GONE,    // listed, but no longer there when looked at
  HOST_ENTRY_UNSEEN,  // listed, but its status could not be had (error says why)
};

struct HostEntry {
  std::string name;
  HostEntryKind kind = HOST_ENTRY_UNSEEN;
  int error = 0;  // HOST_ENTRY_UNSEEN: the errno of the look
  int64_t size = 0;
  int64_t mtime_seconds = 0;
  int32_t mtime_nanoseconds = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
};

struct HostFolder {
  uint64_t device = 0;  // the folder's own
  uint64_t inode = 0;
  std::vector<HostEntry> entries;  // in the order the system lists them
};

// Read the folder at path into *out: it is opened without following a
// symbolic link at its last part, every entry but "." and ".." is listed
// and looked at (lstat) through the open folder, so that the status is that
// of the entry listed, and the folder is closed again before the call
// returns (no descriptor is held from one folder to the next, so the depth
// of a tree costs none).  An entry that vanishes between the listing and the
// look is HOST_ENTRY_GONE.  0, or -1 with errno (ENOTDIR: not a folder, a
// symbolic link to one included; EACCES; ENOENT; ENAMETOOLONG) and *out
// empty.
// The entries' memory is kept between calls with the same *out.
int host_folder_read(const char* path, HostFolder* out);

// The full name of path from the root, every symbolic link resolved and no
// "." or ".." left (realpath).  false with errno when it cannot be had.
bool host_real_path(const char* path, std::string* out);

// The time now, in seconds and nanoseconds since the epoch (the clock file
// times are written with).
void host_time_now(int64_t* seconds, int32_t* nanoseconds);
