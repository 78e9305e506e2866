/*
 * Finds the start of the last part with one search for the last slash, and derives both the
 * directory and the base name from that index.
 */
#include "host/path_parts.h"

size_t host_path_base_at(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::string_view host_path_dir(std::string_view path) {
  const size_t at = host_path_base_at(path);
  if (at == 0) return {};
  // "/a" has at 1 and keeps its slash; "/a/b" has at 3 and gives the first 2 characters, "/a".
  return path.substr(0, at == 1 ? 1 : at - 1);
}

std::string host_dir_of(std::string_view path) {
  const std::string_view dir = host_path_dir(path);
  return dir.empty() ? std::string(".") : std::string(dir);
}

std::string host_path_base(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path.substr(host_path_base_at(path)));
}
