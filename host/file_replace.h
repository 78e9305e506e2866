// Files built beside their names and put in place in one step (a job's new
// table or memo file, a command's output), and the identity checks that
// tell whether a name still holds the file a job looked at before it asked
// its question.
//
// How a file is replaced:
//   1. host_replace_begin_at makes a new, empty file in the directory of
//      the path, under the name the caller gives it (one that the next
//      program finds after a kill: db/pair_replace.h), exclusively and
//      without following a link (mode 0600 while it is built, so nobody
//      else reads a half-made file);
//   2. the caller writes the new contents through HostReplace.fd (and may
//      hand that descriptor to the table or memo engine, which closes it);
//   3. host_replace_ready gives the new file the mode and owner of the file
//      it is to replace and forces its bytes to the disk;
//   4. host_replace_put renames it over the path: whoever looks at the path
//      sees the old file or the new one, never a mixture, and a symbolic
//      link at the path is replaced, never written through;
//   5. host_replace_drop closes what is left open and removes the new file
//      when it was not put in place (after a failure on the way).
// Paths are in the encoding the file layer is set to (host_paths_are_sjis).
#pragma once
#include <cstdint>
#include <string>

// What tells one file from another, and what a file put in its place keeps
// of it.
struct HostFileId {
  uint64_t device;
  uint64_t inode;
  uint32_t mode;  // permission bits, 07777
  uint32_t owner;
  uint32_t group;
};

// 1 when path itself names a regular file, *id filled; 0 for a name that does
// not exist, a symbolic link (not followed), a directory, a device, a FIFO or
// a socket.
int host_name_id(const char* path, HostFileId* id);
// 1 when fd is open on a regular file, *id filled; else 0.
int host_fd_id(int fd, HostFileId* id);
// 1 when fd is open on a regular file of one name (no other hard links).
int host_fd_is_plain(int fd);
// 1 when a and b are the same file (device and inode).
int host_same_file(const HostFileId& a, const HostFileId& b);
// 1 when path names, without a symbolic link on its last part, the very file
// that fd is open on; else 0.
int host_fd_is_name(int fd, const char* path);

// Remove the name path when it holds, without a symbolic link, the very file
// that fd is open on (a file this process made and still has open).  1 when
// removed, else 0 (whatever the name holds then stays).
int host_remove_own(const char* path, int fd);

// 1 when a new file could be made in the directory that holds path now
// (" " or a name without a directory stands for the current directory): the
// directory exists and this process may write and search it on a file system
// that is not read-only.  Nothing is created.
int host_dir_writable(const char* path);

// 1 when path names, without a symbolic link, a regular file of one name
// (no other hard links), owned by this process's user, that it may write;
// else 0.  Nothing is opened.
int host_file_writable(const char* path);
// 1 when path names, without a symbolic link, a regular file that this
// process may write in place (whoever owns it, whatever its links); else 0.
// Nothing is opened.
int host_file_writable_in_place(const char* path);

// What a new file is given when it replaces nothing: the mode a file
// created now gets (0666 less the umask), this process's owner and group.
// For host_replace_ready of a file that takes a name that was free.
HostFileId host_new_file_like();

// A new file being built beside the one it is to replace.
struct HostReplace {
  int fd = -1;        // the new file, open for reading and writing; -1 when none
  int own_fd = -1;    // this module's own descriptor of it, -1 when none
  std::string name;   // its name beside the path (same encoding as the path)
  HostFileId made{};  // the file made, so that only that one is ever removed
  bool put = false;   // renamed over the path

  // The descriptors go with the object: the destructor closes fd when the
  // caller still holds it (a descriptor handed to an engine is set to -1
  // there) and this module's own, so that no way out of a job leaves one
  // open.  The file itself stays: whether it goes (host_replace_drop) or
  // stays for the next program (a journal, half a replacement) is the job's
  // to say.  Moved, the other is left holding nothing.
  HostReplace() = default;
  HostReplace(const HostReplace&) = delete;
  HostReplace& operator=(const HostReplace&) = delete;
  HostReplace(HostReplace&& other) noexcept;
  HostReplace& operator=(HostReplace&& other) noexcept;
  ~HostReplace();
};

// Make a new, empty file under exactly the name temp (in the same encoding
// as the path it is to replace, and in that path's directory): a name that
// exists, a symbolic link included, fails (EEXIST) and stays as it was.  0
// with r filled, or -1 with nothing made (r->fd and r->own_fd -1).  The
// caller owns r->fd: it closes it, itself or through the engine it hands it
// to.  Why no name of its own: a file whose name nobody knows is left behind
// by a kill for a person to find, where one that a journal names is removed
// by the next program (db/pair_replace.h).
int host_replace_begin_at(const char* temp, HostReplace* r);
// Give the new file the permission bits of like, and its owner and group as
// far as this process may give a file away (a file of another owner that it
// may not give away stays its own), then force its bytes to the disk.
// 0, or -1 when the mode could not be set or the bytes not forced out.
int host_replace_ready(HostReplace* r, const HostFileId& like);
// The first half of host_replace_ready: the mode, owner and group of like,
// nothing forced to the disk.  0, or -1 when the mode could not be set.
int host_replace_give(HostReplace* r, const HostFileId& like);
// Rename the new file over path (in one step, whatever path holds: a file, a
// symbolic link, nothing) and force the directory entry to the disk.
// 0, or -1 with path as it was.
int host_replace_put(HostReplace* r, const char* path);
// As host_replace_put, but path must be free: a name that exists (a file, a
// symbolic link, anything) stays as it was and the call fails with EEXIST.
int host_replace_take_name(HostReplace* r, const char* path);
// The rename of host_replace_put (free_name false) or host_replace_take_name
// (free_name true) alone: the directory is not forced, so that a caller that
// renames two files forces it once after both (host_sync_dir_of).
int host_replace_rename(HostReplace* r, const char* path, bool free_name);
// Force the entries of the directory that holds path to the disk (a rename
// or a removal there made durable).  Why no result: some file systems
// cannot sync a directory, and what was done there is done.
void host_sync_dir_of(const char* path);
// Remove the name path when it holds, without a symbolic link, a regular
// file of one name whose owner is owner: a file that a program of that user
// made and left.  1 when removed, else 0 (whatever the name holds stays).
int host_remove_made_by(const char* path, uint32_t owner);
// Close this module's descriptor, and remove the new file when it was not put
// in place and its name still holds the file made.  Safe to call twice.
void host_replace_drop(HostReplace* r);

// ---- Output files that appear under their name only when they are whole.
//
// An output is written under a temporary name in the directory of its final
// name, created exclusively (never through a symbolic link), and given its
// final name in one step at the end.  A run that fails or is killed leaves
// nothing under the final name; the caller removes the temporary file on
// failure.  These names too are in the file layer's encoding, converted
// for the system here.

// Create a new, empty file beside path for writing: the same directory, a
// name of its own (a dot, path's last component, a unique suffix), mode 0666
// before the umask.  Returns a descriptor of this file layer (host/file.h)
// and the name in *temp, or -1 with errno set when no such file could be
// made (EISDIR for a path that ends in a slash).
int host_file_create_beside(const char* path, std::string* temp);
// Remove the files that host_file_create_beside made for path and that
// their makers left: names in path's directory of its form (a dot, path's
// last component, a dot, a process id, a dash, digits, ".part") whose
// process no longer runs, each holding, without a symbolic link, a regular
// file of one name owned by this process's user.  Why these are safe to
// remove: a file is written under such a name only by the process the name
// carries, and only while it runs; once it is gone nobody will give that
// file its name.  (A process of another PID namespace that shares the
// directory would seem gone; its own run then fails at the rename and
// says so, and nothing it reported done is lost.)  Returns how many went.
int host_file_remove_left_beside(const char* path);
// Give the file named temp the name path, in one step.  Without replace, a
// name that exists (a file, a symbolic link, a directory, anything) is left
// as it was and the call fails with errno EEXIST.  With replace, an existing
// regular file or symbolic link is replaced (a link itself, never what it
// points to); a directory fails with EISDIR, and a device, FIFO or socket
// with EINVAL, and stays as it was.  Returns 0, or -1 with errno set.
int host_file_put_in_place(const char* temp, const char* path, bool replace);
// 1 when path may be replaced by host_file_put_in_place: nothing is there,
// or a regular file or a symbolic link; 0 for a directory, a device, a FIFO
// or a socket.
int host_file_replaceable(const char* path);
// Remove a name.  Returns 0, or -1.
int host_file_remove(const char* path);
