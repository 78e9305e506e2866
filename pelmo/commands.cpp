#include "pelmo/commands.h"

#include <cstdio>
#include <cstring>

bool pelmo_wants_help(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  return false;
}

int pelmo_usage_error(const char* command, const char* what, const char* arg) {
  std::fprintf(stderr, "pelmo %s: %s%s%s\n", command, what, arg ? ": " : "", arg ? arg : "");
  std::fprintf(stderr, "Try 'pelmo %s --help'.\n", command);
  return PELMO_UNUSABLE;
}
