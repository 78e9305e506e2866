// The file layer: every file the programs open, read, write, cut and close
// goes through here, and nothing else in the tree calls the system for a
// file.  POSIX descriptors, binary, 64-bit offsets.
//
// What the layer keeps, for every descriptor it opened (and only for those:
// a read, write, seek or cut of any other descriptor fails with EBADF; a
// negative count or offset fails with EINVAL before anything is done):
//   - The file position.  A seek from the start or the current position is
//     a number kept here, no system call; reads and writes go to the system
//     as positioned transfers at that position, and a cut is ftruncate there.
//     Why: a table record is a seek and two small transfers; the seek is then
//     free.
//   - A small set of read-ahead buffers (HOST_READ_AHEAD bytes each): a read
//     that the buffer of its descriptor holds is copied from memory, any
//     other one refills that buffer with one positioned read.  A write
//     through this layer updates the bytes it covers in the buffer, a cut or
//     close drops it, so a read never sees bytes older than the last write or
//     cut made here.  Pre: the file is not changed meanwhile through another
//     descriptor.
//   - The file's size as far as its own writes, cuts and end seeks tell it:
//     a cut where the file already ends makes no system call.
// A write is in the file (as far as the system has it) when the call
// returns; nothing is held back.  Batched writes (runs, pieces, joined
// pieces) reach the system in as few calls as their promises allow.
//
// The fault seam (host/fault.h): every call counts once at the seam as the
// operation it is, whether or not it makes a system call of its own, so tests
// can make any of them fail.  A batched write is one write there: failed, it
// writes nothing; cut short, it writes the first half of its bytes.
//
// Names: a path is converted from Shift-JIS to the locale's codeset just
// before the system sees it when host_paths_are_sjis is on.  A call that a
// signal interrupts is made again (host/retry.h, host/io_full.h): a caller
// never sees EINTR.
#pragma once
#include <cstdint>
#include <string>

// Paths typed into Pelmaint are Shift-JIS; when this is switched on, every
// path is converted from Shift-JIS to the locale's codeset just before the
// system sees it (a path that cannot be converted fails like a missing file).
// PELMOTXT leaves it off and opens its arguments as given.
void host_paths_are_sjis(bool on);

// Create or empty a file for reading and writing (mode 0666 before the umask).
// A symbolic link at path is never followed: the call fails (-1) and the file
// it names is left alone.  Returns the descriptor, or -1.
int host_file_create(const char* path);
// Create a new file for reading and writing (mode 0666 before the umask).
// Fails (-1) when anything of that name exists, a file, a directory or a
// symbolic link (dangling or not): nothing that exists is emptied or reached.
int host_file_create_new(const char* path);
// host_file_create_new with the permission bits mode (07777 at most) before
// the umask.
int host_file_create_new_mode(const char* path, int mode);
// Open a plain file of this process's own for reading and writing: a name
// that does not exist is created as by host_file_create_new, but with mode
// 0600 (nobody else may read what passes through it); an existing regular
// file with one name, owned by this process's user and reached without a
// symbolic link, is opened with its bytes as they are.  A symbolic link, a
// file with other names (hard links), a file of another user, a directory, a
// device, a FIFO or a socket fails (-1) and is left exactly as it was, never
// opened.
int host_file_open_plain(const char* path);
// The permission bits (07777) of the file path names, following a symbolic
// link; -1 when it names no regular file.
int host_file_mode(const char* path);
// Give the file fd is open on the permission bits mode (07777 at most).
// Passes the fault seam as one FAULT_MODE.  0, or -1.
int host_file_set_mode(int fd, int mode);
// Take from the file fd is open on every permission bit that mode does not
// have (it keeps the bits both have), as host_file_set_mode.  0, or -1.
int host_file_narrow_mode(int fd, int mode);
// Open an existing regular file for reading and writing; a read-only file
// fails.  A directory, FIFO, device or socket fails with errno EINVAL, and
// the open never waits (a FIFO without a writer is refused at once).
int host_file_open_rw(const char* path);
// Open an existing regular file for reading only; the rest as
// host_file_open_rw.
int host_file_open_read(const char* path);

// Read up to n bytes.  Returns the count read (short only at the end of the
// file), or -1 on an error.
long host_file_read(int fd, void* buf, long n);
// Read up to n bytes at offset without moving the file position.
long host_file_pread(int fd, void* buf, long n, int64_t offset);
// Write n bytes.  Returns the count written (fewer than n when the device
// refused the rest), or -1 on an error.
long host_file_write(int fd, const void* buf, long n);
// One piece of a gathered write.
struct HostPiece {
  const void* data;
  long length;
};
constexpr int HOST_MAX_PIECES = 160;
// Write the pieces back to back from the current position as one write, in
// one system call unless the device takes them in parts: the fault seam sees
// one host_file_write of their total length.  Results as host_file_write.  At most HOST_MAX_PIECES
// pieces.
long host_file_write_joined(int fd, const HostPiece* pieces, int count);
// Write count runs of unit bytes from data, run k at offset + k * unit, from
// the first byte on: the fault seam sees one host_file_write of all of them
// (no seek), and the write log gets one entry per run.  Returns the bytes
// written, fewer than count * unit after a failure (0 when the write failed
// at once).  Leaves the position after the last byte written.
// A kill never leaves a run half old and half new unless that run's first
// byte is mark; at most one run is ever in that state (host/run_write_plan.h).
long host_file_write_runs(int fd, const void* data, long unit, int count, int64_t offset, char mark);
constexpr long HOST_READ_AHEAD = 65536;
// The offset of the first byte at or after offset that is data, not a hole
// of a sparse file (SEEK_DATA): offset itself where the system cannot tell;
// -1 when nothing but a hole follows offset up to the end of the file.
int64_t host_file_next_data(int fd, int64_t offset);
// The offset of the first byte at or after offset that lies in a hole of a
// sparse file (SEEK_HOLE): the file's end when no hole follows, where the
// system cannot tell too; -1 when offset lies past the end.
int64_t host_file_next_hole(int fd, int64_t offset);
// Seek (whence as lseek).  Returns the new offset, or -1.
int64_t host_file_seek(int fd, int64_t offset, int whence);
// Cut the file at its current position.  Returns 0, or -1.
int host_file_cut(int fd);
// Close.  Returns 0, or -1.
int host_file_close(int fd);
// A second descriptor of this layer on the open file description of fd (its
// position of its own, kept here): a lock of the description (host/
// file_lock.h) stays held for as long as either is open.  Not seen by the
// fault seam.  -1 when none can be had.
int host_file_dup(int fd);

// 1 when something of that name exists (a directory or a dangling symbolic
// link counts), else 0.
int host_path_exists(const char* path);
// Size of a regular file; 0 for a directory or a name that does not exist.
int64_t host_file_size(const char* path);
// Free bytes available to the user in the file system that holds path (the
// nearest existing directory of the path).  The name " " stands for the current
// directory.  -1 when nothing could be measured.
int64_t host_free_bytes(const char* path);

// The name the system sees for path: path itself, or its conversion from
// Shift-JIS when paths are Shift-JIS.  false when it cannot be converted.
bool host_system_name(const char* path, std::string* out);
// Open path with the open(2) flags and creation mode given (close-on-exec
// added) past the fault seam, the descriptor kept by this layer like every
// other.  For the other host units that need flags of their own.  -1 on
// failure.
int host_file_open_flags(const char* path, int flags, int mode);

// The current directory's full name, as the system gives it (never
// converted).  false when it cannot be had (removed, or no name fits).
bool host_current_dir(std::string* out);

// Today's local date as year * 10000 + month * 100 + day.
int32_t host_today();

// A descriptor of this layer that is closed when the scope that made it ends,
// on every way out, unless it was released to a new owner first.
struct HostFileGuard {
  int fd;
  explicit HostFileGuard(int descriptor) : fd(descriptor) {}
  ~HostFileGuard() {
    if (fd >= 0) host_file_close(fd);
  }
  // The descriptor, which the caller (or the engine it hands it to) now owns.
  int release() {
    const int f = fd;
    fd = -1;
    return f;
  }
  HostFileGuard(const HostFileGuard&) = delete;
  HostFileGuard& operator=(const HostFileGuard&) = delete;
};
