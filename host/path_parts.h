// A path cut at its last slash, the one way every program does it: a name
// just under the root has the directory "/", a name without a slash none
// (the current directory holds it).  Pure functions of the text; a
// Shift-JIS path is cut alike, as no second byte of a character is a slash.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Where the last part of path begins: just after its last slash; 0 when it
// has none.
size_t host_path_base_at(std::string_view path);
// The directory part of path: everything before its last slash, "/" for a
// name just under the root, "" for a name without a slash.
std::string_view host_path_dir(std::string_view path);
// The directory that holds path, as a name to open: host_path_dir, or "."
// for a name without a slash.
std::string host_dir_of(std::string_view path);
// The last part of path, slashes at its end aside ("/a/b/" gives "b"; "/"
// gives "").
std::string host_path_base(std::string_view path);
