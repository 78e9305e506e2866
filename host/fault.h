// Fault seam for tests: make the n-th file operation of a kind fail, and log
// the writes that reach files.  Production code never arms it; when nothing is
// armed every call passes straight through.
#pragma once
#include <cstdint>
#include <vector>

// The operations the seam counts: those of host/file.h, and those a safe
// replacement of a file rests on.
enum FaultOp {
  FAULT_OPEN,
  FAULT_READ,   // also of standard input (host/std_fds.h)
  FAULT_WRITE,  // also to standard output and error
  FAULT_SEEK,
  FAULT_CUT,
  FAULT_CLOSE,
  FAULT_SYNC,    // forcing a file's data, or a directory's entries, to the disk
  FAULT_RENAME,  // giving a file a name (rename, exclusive rename, link)
  FAULT_MODE,    // setting a file's permission bits
  FAULT_LOCK,    // taking, changing or giving back a lock (host/file_lock.h)
  FAULT_OP_COUNT,
};
// The operation's name in the reports of the tests: "open", ..., "lock".
const char* fault_op_name(FaultOp op);

enum FaultKind {
  FAULT_ERROR,  // the call fails with -1 (ENOSPC for writes, EIO otherwise)
  FAULT_SHORT,  // a read or write moves only half of the bytes (at least 0)
};

// Arm a fault: the nth call of op from now on (1 = the next one) fails.
// When every_after is true, that call and all later ones of op fail.
void fault_arm(FaultOp op, int nth, FaultKind kind = FAULT_ERROR, bool every_after = false);
// Disarm every fault, zero the counters and empty the write log.
void fault_reset();
// Calls of op seen since the last reset.
int fault_calls(FaultOp op);
// True when an armed fault has made a call fail, or cut it short, since the
// last reset: a sweep that arms the nth call for n = 1, 2, ... ends at the
// first n the run never reaches.
bool fault_fired();

struct FaultWrite {
  int fd;
  int64_t offset;  // file position where the write began
  long length;
};
// Start or stop recording writes (off after a reset).
void fault_log_writes(bool on);
const std::vector<FaultWrite>& fault_write_log();

// Used by host/: returns 0 to let the call through, or the fault kind + 1
// when this call is to fail.
int fault_check(FaultOp op);
// The bytes that one read or write (op FAULT_READ or FAULT_WRITE) of n bytes
// may move past the seam: n, n / 2 when it is armed to be short, or -1 when
// it is armed to fail (errno then ENOSPC for a write, EIO for a read).
long fault_transfer(FaultOp op, long n);
void fault_note_write(int fd, int64_t offset, long length);
// True while writes are being recorded (so the caller need only find a
// write's offset then).
bool fault_logging();

// Make host_free_bytes report this many bytes for every path (tests of the
// free-space checks); a negative value measures the file system again.
void fault_free_bytes(int64_t bytes);
int64_t fault_free_bytes_value();

// Make the file system seem to have no files without a name (O_TMPFILE), so
// that host_file_anonymous_in takes its other way; off after a reset.
void fault_unnamed_files_missing(bool on);
// Used by host_file_anonymous_in: true while they are to seem missing.
bool fault_no_unnamed_files();

// Make host_seconds read a clock of the test's own: start at the first read,
// step seconds more at each later one.  A negative step (and fault_reset)
// gives the real clock back.
void fault_clock(double start, double step);
// Used by host_seconds: true with *now set while the test's clock is on.
bool fault_clock_read(double* now);

// Named steps: the moments between system calls that a test may want a
// program to stop at, such as the one between the two renames of a
// database's files.  Production code calls fault_step with the step's name
// (a short constant text, "pair: table in place"); a hook set with
// fault_on_step (by a test, or by a program built for the tests only) runs
// there, and may stop, pause or end the process.  With no hook set,
// fault_step does nothing.  fault_reset clears the hook.
using FaultStepHook = void (*)(const char* step);
void fault_on_step(FaultStepHook hook);
void fault_step(const char* step);
