// Standard input kept in a file of its own, so that a command can read it
// twice (a check of every row, then the work).
#pragma once
#include <string>

// Copy standard input to its end into a new file that has no name
// (host_file_anonymous_in of host_temp_dir, else of /tmp; it goes when it is
// closed) and return a descriptor of the file layer (host/file.h) on it, at
// its start; *dir_used (when given) names the folder tried last.  The copy
// takes no more than the free space of that folder leaves: before each
// piece of 1 MiB, twice the piece must be free, else it stops with errno
// ENOSPC.  -1 when no such file can be made, the room runs short, or a read
// or write fails (nothing is left behind).
int host_spool_stdin(std::string* dir_used = nullptr);
