// Reading a whole file, or all of standard input, into memory.
#pragma once
#include <string>

// Read every byte of the file at path (null: standard input, to its end)
// into *out.  0, or -1 with errno set (the file cannot be opened, is a
// directory, or a read failed); *out then holds what was read.
int host_read_whole(const char* path, std::string* out);
