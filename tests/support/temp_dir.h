// A fresh temporary directory per test, removed with everything in it when the
// test ends.
#pragma once
#include <string>

struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // path + "/" + name
  std::string file(const std::string& name) const;
};

// Whole contents of a file ("" when it cannot be read).
std::string read_file_bytes(const std::string& path);
void write_file_bytes(const std::string& path, const std::string& bytes);
