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

// A new file without a name that is to get one when it is whole (a
// command's output), for reading and writing, in the directory that holds
// path, with the permission bits mode before the umask.  Made by O_TMPFILE
// and only where host_file_name_unnamed can name it later; -1 with errno
// EOPNOTSUPP where the file system (or a system without /proc) has no such
// files, so that the caller takes a named way of its own; -1 with another
// errno when the directory refuses a new file.
int host_file_unnamed_for(const char* path, int mode);
// Give the file of host_file_unnamed_for the name path, in one step, when
// path is free: a name that exists (a file, a symbolic link, anything)
// stays as it was and the call fails with EEXIST.  Passes the fault seam as
// one FAULT_RENAME.  0, or -1 with errno set and the file still nameless.
int host_file_name_unnamed(int fd, const char* path);
