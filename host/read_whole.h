// Reading a whole file, or all of standard input, into memory.
#pragma once
#include <cstddef>
#include <string>

// Read every byte of the file at path (null: standard input, to its end)
// into *out, at most most bytes: a longer file fails with errno EFBIG once
// most bytes and one more are read, so that the memory stays bounded
// whatever the file holds.  0, or -1 with errno set (the file cannot be
// opened, is a directory, is longer, or a read failed); *out then holds
// what was read.
int host_read_whole(const char* path, std::string* out, size_t most);

// Read every byte of the regular file at path into *out, reached without a
// symbolic link and without waiting: a name that holds a symbolic link, a
// FIFO (which would wait for a writer), a device or a directory is refused
// (-1 with errno EINVAL) without a byte read.  A file longer than most
// bytes fails as for host_read_whole.  0, or -1 with errno set.
int host_read_regular(const char* path, std::string* out, size_t most);
