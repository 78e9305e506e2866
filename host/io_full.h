// The one loop of the host layer that moves bytes to or from a descriptor:
// a transfer interrupted by a signal (EINTR) is made again, a short one is
// continued with the bytes it left, until every byte has moved, the input
// ends, the device takes nothing more, or an error stops it.
// Async-signal-safe: it calls nothing but read, write, pread, pwrite and
// their vector forms, so the terminal's signal handlers use it too.
#pragma once
#include <sys/uio.h>

#include <cstdint>

enum HostIoCall {
  HOST_IO_READ,    // at the descriptor's own position
  HOST_IO_WRITE,   // at the descriptor's own position
  HOST_IO_PREAD,   // at offset, the descriptor's position untouched
  HOST_IO_PWRITE,  // at offset, the descriptor's position untouched
};

struct HostIoResult {
  long done;    // bytes moved
  bool failed;  // an error (errno set) stopped the transfer; else it moved
                // every byte, or the input ended or the device took no more
};

// Move the bytes of iov[0] to iov[count - 1] in order, the byte k of them at
// offset + k for the positioned calls (offset is not used by the others).
// The iovecs are used up on the way.
HostIoResult host_io_full(HostIoCall call, int fd, struct iovec* iov, int count, int64_t offset);
// The same for the n bytes of one buffer.
HostIoResult host_io_buffer(HostIoCall call, int fd, void* buf, long n, int64_t offset);
