// The file services the table and memo engines and the converter use:
// POSIX descriptors, binary, 64-bit offsets.  Every function here is a thin,
// narrow wrapper; EINTR is retried once here and nowhere else, and every call
// passes the fault seam (host/fault.h) so tests can make any of them fail.
#pragma once
#include <cstdint>

// Paths typed into Pelmaint are Shift-JIS; when this is switched on, every
// path is converted from Shift-JIS to the locale's codeset just before the
// system sees it (a path that cannot be converted fails like a missing file).
// PELMOTXT leaves it off and opens its arguments as given.
void host_paths_are_sjis(bool on);

// Create or empty a file for reading and writing (mode 0666 before the umask).
// Returns the descriptor, or -1.
int host_file_create(const char* path);
// Create a new file for writing only; fails (-1) when the name exists already,
// so an existing file is never emptied.  Returns the descriptor, or -1.
int host_file_create_new(const char* path);
// Open an existing file for reading and writing; a read-only file fails.
int host_file_open_rw(const char* path);
// Open an existing file for reading only.
int host_file_open_read(const char* path);

// Read up to n bytes.  Returns the count read (short only at the end of the
// file), or -1 on an error.
long host_file_read(int fd, void* buf, long n);
// Read up to n bytes at offset without moving the file position.
long host_file_pread(int fd, void* buf, long n, int64_t offset);
// Write n bytes.  Returns the count written (fewer than n when the device
// refused the rest), or -1 on an error.
long host_file_write(int fd, const void* buf, long n);
// Seek (whence as lseek).  Returns the new offset, or -1.
int64_t host_file_seek(int fd, int64_t offset, int whence);
// Cut the file at its current position.  Returns 0, or -1.
int host_file_cut(int fd);
// Close.  Returns 0, or -1.
int host_file_close(int fd);

// 1 when something of that name exists (a directory or a dangling symbolic
// link counts), else 0.
int host_path_exists(const char* path);
// Size of a regular file; 0 for a directory or a name that does not exist.
int64_t host_file_size(const char* path);
// Free bytes available to the user in the file system that holds path (the
// nearest existing directory of the path).  The name " " stands for the current
// directory.  -1 when nothing could be measured.
int64_t host_free_bytes(const char* path);

// Today's local date as year * 10000 + month * 100 + day.
int32_t host_today();
