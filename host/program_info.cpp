#include "host/program_info.h"

#include <cstring>
#include <string>

#include "host/console_out.h"
#include "host/version.h"

int host_program_info(int argc, char** argv) {
  if (argc != 2) return PROGRAM_INFO_NONE;
  if (std::strcmp(argv[1], "--help") == 0) return PROGRAM_INFO_HELP;
  if (std::strcmp(argv[1], "--version") == 0) return PROGRAM_INFO_VERSION;
  return PROGRAM_INFO_NONE;
}

void host_print_version(const char* program) {
  const std::string line = std::string(program) + " " + PELMORA_VERSION + "\r\n";
  host_console_write(line.data(), line.size());
  host_console_flush();
}
