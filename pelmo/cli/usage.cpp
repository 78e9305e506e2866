/*
 * Prints command-line errors on standard error and returns the exit status for each; a good --wait
 * value gives 0.
 */
#include "pelmo/cli/commands.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

int pelmo_usage_error(const char* command, const char* what, const char* arg) {
  std::fprintf(stderr, "pelmo %s: %s%s%s\n", command, what, arg ? ": " : "", arg ? arg : "");
  std::fprintf(stderr, "Try 'pelmo %s --help'.\n", command);
  return PELMO_UNUSABLE;
}

int pelmo_wait_value(const char* command, const char* value, double* seconds) {
  char* end = nullptr;
  // The digit test is needed because strtol alone would take leading blanks and a sign. Null
  // becomes -1 and is refused below.
  long n = value && std::isdigit(static_cast<unsigned char>(value[0])) ? std::strtol(value, &end, 10) : -1;
  // *end catches trailing text, as in 5s; a number too large for long comes back as LONG_MAX and
  // fails the upper bound.
  if (n < 0 || n > 86400 || !end || *end != '\0')
    return pelmo_usage_error(command, "--wait takes a whole number of seconds (0 to 86400), not",
                             value ? value : "nothing");
  *seconds = static_cast<double>(n);
  return 0;
}

int pelmo_in_use(const char* command, const char* given) {
  std::fprintf(stderr, "pelmo %s: %s is in use by another process\n", command, given);
  return PELMO_IN_USE;
}
