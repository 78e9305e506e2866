// Names that are no plain file of their own, as another user of a shared
// directory can leave them: a symbolic link to a file of someone else's, a
// dangling link, a second name of another file, a FIFO, a socket, a device, a
// directory.  With a snapshot that tells whether such a name, and the file it
// leads to, stayed exactly as it was.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

enum HostileKind {
  HOSTILE_SYMLINK,        // a symbolic link to victim (owned by another user when run as root)
  HOSTILE_DANGLING_LINK,  // a symbolic link to victim + ".gone", which does not exist
  HOSTILE_HARD_LINK,      // a second name of victim
  HOSTILE_FIFO,
  HOSTILE_SOCKET,       // a bound Unix socket, left without a listener
  HOSTILE_DEVICE,       // the null device: a node of its own when run as root, else a link to /dev/null
  HOSTILE_DEVICE_LINK,  // a symbolic link to /dev/null
  HOSTILE_DIRECTORY,    // holding one file
};

struct HostileCase {
  HostileKind kind;
  const char* what;
};
// Every kind, for tables of cases.
const std::vector<HostileCase>& hostile_cases();

// Make name as kind; victim is written first with its own text (the file a
// link or second name leads to).  Returns "" or what could not be made.
std::string make_hostile(HostileKind kind, const std::string& name, const std::string& victim);

// What a name is and what it leads to, to compare before and after.
struct NameSnapshot {
  bool exists = false;
  mode_t mode = 0;
  ino_t ino = 0;
  nlink_t nlink = 0;
  uid_t uid = 0;
  off_t size = 0;
  std::string link;                  // the text of a symbolic link
  std::string contents;              // of a regular file, through no link
  std::vector<std::string> entries;  // of a directory
};
NameSnapshot snapshot_name(const std::string& name);
// "" when both describe the same thing, else what differs.
std::string snapshot_difference(const NameSnapshot& before, const NameSnapshot& after);
