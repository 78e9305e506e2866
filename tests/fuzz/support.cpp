#include "support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

// The directory this process made ("" when it made none).
char g_made[] = "/tmp/pelmo-fuzz-XXXXXX";
bool g_have_made = false;

// Why: the targets write files of up to gigabytes (a memo text that runs to
// the end of a large file goes whole into the work file); left behind by
// every run they fill the disk.
void remove_made() {
  std::error_code ec;
  if (g_have_made) std::filesystem::remove_all(g_made, ec);
}

}  // namespace

const std::string& fuzz_dir() {
  static std::string dir = [] {
    if (!mkdtemp(g_made)) return std::string("/tmp");
    g_have_made = true;
    std::atexit(remove_made);
    return std::string(g_made);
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
