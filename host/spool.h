// Standard input kept in a file of its own, so that a command can read it
// twice (a check of every row, then the work).
#pragma once

// Copy standard input to its end into a new file that has no name
// (host_file_anonymous_in of host_temp_dir, else of /tmp; it goes when it is
// closed) and return a descriptor of
// the file layer (host/file.h) on it, at its start.  -1 when no such file
// can be made or a read or write fails (nothing is left behind).
int host_spool_stdin();
