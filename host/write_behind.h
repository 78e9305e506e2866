// Writes made behind the caller: a program that makes the bytes of large
// files hands each buffer over, and one thread of this module writes it at
// its offset (host_file_seek and host_file_write, so the fault seam counts
// them as the caller's own) and sends it on to the disk
// (host_file_start_writeback), in the order handed over, while the program
// makes the next one.  Why: the system's copying of the bytes then costs
// the program no time of its own.
//
// At most two buffers wait at a time (a third waits for the first), so the
// memory is that of three buffers.  The thread blocks every signal, so that
// they reach the program's own thread, and touches nothing but the
// descriptors and bytes handed to it; the caller must not use those
// descriptors until host_write_behind_wait returns.  Whatever is handed over
// after a write failed is not written.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

struct HostWriteBehindQueue;

struct HostWriteBehind {
  HostWriteBehind();
  // Waits for what was handed over, as host_write_behind_wait does.
  ~HostWriteBehind();
  HostWriteBehind(const HostWriteBehind&) = delete;
  HostWriteBehind& operator=(const HostWriteBehind&) = delete;
  std::unique_ptr<HostWriteBehindQueue> queue;
};

// Hand over *bytes (they are taken; *bytes is left empty, its room kept
// when a buffer comes back) to be written at offset of fd.  False, with
// nothing handed over, after a write failed: errno then tells that failure.
bool host_write_behind_put(HostWriteBehind* w, int fd, int64_t offset, std::string* bytes);
// Wait until everything handed over is written.  0, or -1 with errno of
// the first write that failed (a short write: ENOSPC).
int host_write_behind_wait(HostWriteBehind* w);
