// Standard input kept in a file of its own, so that a command can read it
// twice (a check of every row, then the work), and the forcing of a file's
// bytes to the disk before its header says they are there.
#pragma once

// Copy standard input to its end into a new file that has no name (in
// $TMPDIR, else /tmp; it goes when it is closed) and return a descriptor of
// the file layer (host/file.h) on it, at its start.  -1 when no such file
// can be made or a read or write fails (nothing is left behind).
int host_spool_stdin();

// Force the bytes written to fd (a descriptor of the file layer) to the
// disk.  0, or -1.
int host_file_sync(int fd);
