// A new file without a name, for a program's own bytes on their way
// (standard input kept to be read twice, memo texts moved by a copy):
// nobody else can open it, and it is gone when it is closed.
#pragma once

// A new file without a name, for reading and writing, in the directory dir
// (in the file layer's encoding): made by O_TMPFILE with mode 0600, or,
// where the file system has no such files, made new and exclusively with
// mode 0600 under a fresh name (host/fresh_name.h) that is removed at once.
// Returns the descriptor (of the file layer), or -1 when none can be made.
int host_file_anonymous_in(const char* dir);
// host_file_anonymous_in of the directory that holds path (a name without a
// directory: the current one).
int host_file_anonymous(const char* path);
