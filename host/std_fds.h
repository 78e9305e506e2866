// The three standard descriptors: opened when a program starts with some
// closed, asked whether they are terminals, and written to.
#pragma once

// Open /dev/null on each of descriptors 0, 1 and 2 that is closed (0 for
// reading, 1 and 2 for writing), so that no file the program opens later can
// take one of those numbers and receive what is meant for the console.
// With output_fails, a closed descriptor 1 gets /dev/full instead (where the
// system has it), so that every write to standard output fails and a program
// whose work is its output reports it lost instead of success.
// Call it first in main, before anything is opened.  Should /dev/null not
// open, the process ends at once with status 1: it cannot run safely.
// Returns the descriptors that were closed, bit n for descriptor n.
int host_open_missing_std_fds(bool output_fails = false);

// 1 when the descriptor is a terminal.
int host_is_terminal(int fd);
// Read up to n bytes from a descriptor that this layer did not open
// (standard input), retrying after signals and short reads until n bytes or
// the end of the input.  Passes the fault seam as one read.  Returns the
// count read, or -1 on an error before the first byte.
long host_stream_read(int fd, void* buf, long n);
// Write n bytes to a descriptor that this layer did not open (standard
// output or error), retrying after signals and short writes.  Passes the
// fault seam as one write.  Returns the count written, or -1 on an error
// before the first byte.
long host_stream_write(int fd, const void* buf, long n);
