// Forcing what was written to a file, or a directory's entries, out to the
// disk.  Each sync passes the fault seam as one FAULT_SYNC.
#pragma once
#include <cstdint>

// Make the data written so far to fd (a descriptor of the file layer, or any
// other) reach the disk before this returns, with what is needed to read it
// back (fdatasync).  0, or -1 when the system could not confirm it.
int host_file_sync(int fd);
// As host_file_sync, and the file's other attributes too (its permission
// bits and owner; fsync).
int host_file_sync_all(int fd);
// Force the entries of the directory the system name dir names to the disk
// (after a rename into it).  0, or -1 when it cannot be opened or synced:
// some file systems cannot sync a directory.
int host_dir_sync(const char* dir);

// Start writing the bytes [offset, offset + length) of fd out to the disk
// and return at once, without waiting for them (nothing is promised: a
// later host_file_sync still makes them durable).  Why: a writer of a large
// file that does this as it goes has little left for its final sync, so the
// disk works while the program still computes.
void host_file_start_writeback(int fd, int64_t offset, int64_t length);
