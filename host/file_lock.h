// One writer at a time: advisory locks on whole files.
//
// A program that has a table open holds a lock on it for as long as it has
// it open: shared to read it, exclusive to write it.  The locks are open file
// description locks (fcntl F_OFD_SETLK over the whole file), so:
//   - they belong to the open file description, not to the process: two opens
//     of one file in one process conflict like two processes, and closing
//     the descriptor (the last one of that description) gives the lock back;
//   - they conflict with classic POSIX record locks (fcntl F_SETLK, lockf) of
//     any other process, so other programs that lock the file take part;
//   - they are advisory: a program that takes no lock is not stopped (see
//     host_file_unchanged for a writer that replaces a file by renaming).
// A lock that cannot be had is not waited for unless a wait is given; then
// it is tried again until it is had or the wait is over.  "Busy" (another
// holds a conflicting lock) is told apart from a failure of the system.
//
// A lock taken on a descriptor covers the file it was opened on.  When
// another program has meanwhile renamed a new file over the name (a pack
// that builds beside and renames), the locked file is no longer the one the
// name holds: host_lock_named says so and host_open_locked opens the name
// again, so nobody goes on working on a file that has lost its name.
//
// Every lock call (a try, a change, a release) passes the fault seam as one
// FAULT_LOCK.  Paths are in the encoding the file layer is set to
// (host_paths_are_sjis).
#pragma once
#include <cstdint>

enum HostLockKind {
  HOST_LOCK_SHARED,     // for reading; many may hold it (needs read access)
  HOST_LOCK_EXCLUSIVE,  // for writing; held by one alone (needs write access)
};

enum HostLockResult {
  HOST_LOCK_TAKEN = 0,   // held now
  HOST_LOCK_BUSY = 1,    // another holds a lock that conflicts; nothing taken
  HOST_LOCK_FAILED = 2,  // the system refused (errno says why); nothing taken
  HOST_LOCK_MOVED = 3,   // host_lock_named: path no longer holds the file
                         // that fd is open on; the lock was given back
};

// Take the lock of kind on the whole file fd is open on.  wait_seconds 0 (or
// less): one try.  More: tried again, a few times a second, until it is had
// or that many seconds have passed.  A lock this description already holds
// is changed to kind (which can be busy when shared becomes exclusive).
HostLockResult host_lock_fd(int fd, HostLockKind kind, double wait_seconds);
// The named step (host/fault.h) that host_lock_fd passes when a lock it is to
// wait for is busy, just before it waits.
constexpr char HOST_LOCK_STEP_WAITING[] = "lock: waiting";

// host_lock_fd, then the check that path still names (following a symbolic
// link at path, as an open does) the file fd is open on.  When it does not,
// the lock is given back and the result is HOST_LOCK_MOVED: the caller
// closes fd and opens path again.
HostLockResult host_lock_named(int fd, const char* path, HostLockKind kind, double wait_seconds);

// Whether a lock of kind on the whole file fd is open on could be had now,
// without taking it (F_OFD_GETLK; fd may be open for reading only, also for
// an exclusive kind): HOST_LOCK_TAKEN when it could, HOST_LOCK_BUSY when
// another holds a lock that conflicts, HOST_LOCK_FAILED when the system
// cannot tell.  For a program that may not take the lock itself but must
// know whether another program is at work on the file.
HostLockResult host_lock_probe(int fd, HostLockKind kind);

// Give back the lock of fd's description, whatever it holds (closing the
// last descriptor of the description does the same).  0, or -1.
int host_lock_release(int fd);

// How host_open_locked opens the name.
enum HostLockOpen {
  HOST_OPEN_READING,   // for reading only (with a shared lock)
  HOST_OPEN_WRITING,   // for reading and writing, the file as it stands
                       // (both: a directory, a device, a FIFO or a socket
                       // fails with EISDIR or EINVAL, never waited for)
  HOST_OPEN_IN_PLACE,  // for reading and writing a file in place: a
                       // symbolic link at path, a directory, a device, a
                       // FIFO or a socket fails (errno ELOOP, EISDIR or
                       // EINVAL) and is never opened through
};

// Open path as how says (an existing file: nothing is created) and take the
// lock of kind on it, then check that the name still holds the locked file
// (else open it again, a few times at most).  Returns the descriptor (of the
// file layer, host/file.h) with *result HOST_LOCK_TAKEN, or -1 with *result
// HOST_LOCK_BUSY (nothing open) or HOST_LOCK_FAILED (errno from the open or
// the lock; ENOENT for a name that does not exist).
int host_open_locked(const char* path, HostLockOpen how, HostLockKind kind, double wait_seconds,
                     HostLockResult* result);

// What a file looked like when it was read: to tell, before a new file is
// renamed over it, whether a writer that takes no lock changed it meanwhile.
struct HostFileStamp {
  uint64_t device;
  uint64_t inode;
  int64_t size;
  int64_t mtime_sec;
  int64_t mtime_nsec;
};
// 1 with *stamp filled from the file fd is open on, else 0.
int host_file_stamp(int fd, HostFileStamp* stamp);
// 1 with *stamp filled from the regular file path names (not through a
// symbolic link), else 0.
int host_name_stamp(const char* path, HostFileStamp* stamp);
// 1 when path holds (not through a symbolic link) the very file of stamp with
// the same size and modification time; 0 when it was changed, replaced or
// removed.
int host_file_unchanged(const char* path, const HostFileStamp& stamp);
