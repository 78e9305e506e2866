#include "support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

const std::string& fuzz_dir() {
  static std::string dir = [] {
    char pattern[] = "/tmp/pelmo-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

std::string fuzz_file(const char* name, const uint8_t* data, size_t size) {
  std::string path = fuzz_dir() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}
