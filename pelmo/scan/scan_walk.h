// The walk of pelmo scan over the folders it is given: every regular file
// found, and every entry it could not take, with the reason.
//
// What the walk takes and what it leaves:
//   - a regular file is taken under its path (each of its names, as find
//     lists them: a file with two hard links is two files here);
//   - a symbolic link is never followed, to a file or a folder, so no link
//     can lead the walk in a circle or out of the tree: it is counted;
//   - a folder is entered (with recursive; without it only the given
//     folders are read), once: a folder met again (a bind mount of it, a
//     mount of a tree into itself) is reported as the folder already read
//     and not entered again;
//   - a FIFO, a socket or a device, an entry that vanishes between the
//     listing and the look, a folder that cannot be read, and a name that
//     holds a control character (a line feed, an escape) are reported,
//     with their reasons, and never taken;
//   - a file whose modification time lies after the moment the walk began
//     is taken as it was seen and reported as changing during the scan;
//   - the files it is told to pass by (the catalogue's own table and memo
//     file, which a scan of the folder that holds them would else find
//     changed by every scan) are left out without a word.
// Within a folder the entries go in the byte order of their names, the
// files first; memory is that of the files found and the folders still to
// read, whatever the depth of the tree.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/folder.h"

struct Progress;

// Where the walk reads folders: host_folder_read, or a test's fake.
struct ScanSource {
  int (*read_folder)(const char* path, HostFolder* out);
};
ScanSource scan_host_source();

struct ScanFile {
  std::string path;  // bytes from the root
  uint32_t name_at;  // where its last part begins in path
  int64_t size;
  int64_t mtime_seconds;
};

// Why an entry was not taken (or, for SCAN_CHANGING, taken and reported).
enum ScanProblem {
  SCAN_SPECIAL,       // a FIFO, a socket or a device
  SCAN_VANISHED,      // gone between the listing and the look
  SCAN_UNSEEN,        // its status could not be had (error)
  SCAN_UNREADABLE,    // a folder that could not be read (error)
  SCAN_CONTROL_NAME,  // a name with a control character
  SCAN_SEEN_FOLDER,   // a folder already read under another path (other)
  SCAN_CHANGING,      // modified after the walk began
};

struct ScanReport {
  std::string path;  // bytes
  ScanProblem problem;
  int error = 0;                         // SCAN_UNSEEN, SCAN_UNREADABLE: errno
  HostEntryKind kind = HOST_ENTRY_FILE;  // SCAN_SPECIAL, SCAN_CONTROL_NAME: what it is
  std::string other;                     // SCAN_SEEN_FOLDER: the path it was read under
};

struct ScanWalk {
  std::vector<ScanFile> files;  // in walk order
  std::vector<ScanReport> reports;
  // Folders whose contents the walk could not know (unreadable, or met
  // again): nothing under them may be called gone.
  std::vector<std::string> unknown;
  int64_t links = 0;    // symbolic links not followed
  int64_t folders = 0;  // folders read
};

// A file by its identity (device and inode).
struct ScanFileId {
  uint64_t device, inode;
};

// What a walk is asked to do.
struct ScanWalkAsk {
  std::vector<std::string> roots;  // full paths, as host_real_path gives them
  bool recursive = false;          // every folder under each root too
  int64_t started_seconds = 0;     // the moment the walk began, for SCAN_CHANGING
  int32_t started_nanoseconds = 0;
  std::vector<ScanFileId> pass_by;  // files left out without a word
  Progress* progress = nullptr;     // told the files found, once per folder
};

// Walk as asked into *out.
void scan_walk(const ScanSource& source, const ScanWalkAsk& ask, ScanWalk* out);

// A path for a message: UTF-8 as it stands, a control character as \n, \t,
// \r or \xHH (a C1 control, U+0080 to U+009F, as the \xHH of its two
// bytes), a byte that is not UTF-8 as \xHH, a backslash as \\.
std::string scan_shown(const std::string& bytes);
// The report as one line for a person (without "pelmo scan: " and without
// a line end): "a/b: a FIFO, not a regular file".
std::string scan_report_text(const ScanReport& r);
