// File sizes and free space, as the jobs check them before they write.
#pragma once
#include <cstdint>

// Size of the regular file name, or 0 when there is none; a file larger than
// INT32_MAX counts as INT32_MAX.
int32_t file_size(const char* name);
// Free bytes of the file system that holds path (" " for the current
// directory); 0 when it cannot be measured.
int64_t disk_free(const char* path);
// 1 when path is a full path or the scratch name " " (the current directory)
// and its file system has more than need free bytes, else 0.
int has_disk_space(char* path, int64_t need);
