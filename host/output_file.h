// Output files that appear under their name only when they are whole.
//
// An output is written under a temporary name in the directory of its final
// name, created exclusively (never through a symbolic link), and given its
// final name in one step at the end.  A run that fails or is killed leaves
// nothing under the final name; the caller removes the temporary file on
// failure.
#pragma once
#include <cstdint>
#include <string>

// Create a new, empty file beside path for writing: the same directory, a
// name of its own (a dot, path's last component, a unique suffix), mode 0666
// before the umask.  Returns a descriptor of this file layer (host/file.h)
// and the name in *temp, or -1 with errno set when no such file could be
// made (EISDIR for a path that ends in a slash).
int host_file_create_beside(const char* path, std::string* temp);
// Give the file named temp the name path, in one step.  Without replace, a
// name that exists (a file, a symbolic link, a directory, anything) is left
// as it was and the call fails with errno EEXIST.  With replace, an existing
// regular file or symbolic link is replaced (a link itself, never what it
// points to); a directory fails with EISDIR, and a device, FIFO or socket
// with EINVAL, and stays as it was.  Returns 0, or -1 with errno set.
int host_file_put_in_place(const char* temp, const char* path, bool replace);
// 1 when path may be replaced by host_file_put_in_place: nothing is there,
// or a regular file or a symbolic link; 0 for a directory, a device, a FIFO
// or a socket.
int host_file_replaceable(const char* path);
// Remove a name.  Returns 0, or -1.
int host_file_remove(const char* path);
