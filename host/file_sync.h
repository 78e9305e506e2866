// Forcing what was written to a file out to the disk.
#pragma once
#include <cstdint>

// Make the data written so far to fd (a descriptor of the file layer, or any
// other) reach the disk before this returns, with what is needed to read it
// back (fdatasync).  0, or -1 when the system could not confirm it.
int host_file_sync(int fd);

// Start writing the bytes [offset, offset + length) of fd out to the disk
// and return at once, without waiting for them (nothing is promised: a
// later host_file_sync still makes them durable).  Why: a writer of a large
// file that does this as it goes has little left for its final sync, so the
// disk works while the program still computes.
void host_file_start_writeback(int fd, int64_t offset, int64_t length);
