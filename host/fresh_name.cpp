#include "host/fresh_name.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "host/file.h"

namespace {

// A number nobody can tell beforehand: from the system's random source, or
// where it gives nothing, from the clock and a count of the calls.
uint32_t random_number() {
  uint32_t n = 0;
  if (::getrandom(&n, sizeof n, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof n)) return n;
  static uint32_t calls = 0;
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint32_t>(ts.tv_nsec) ^ static_cast<uint32_t>(ts.tv_sec) * 2654435761u ^ ++calls;
}

// How many fresh names a create tries.  Why a bound: a directory that
// refuses every new file must not be tried for ever.
constexpr int CREATE_TRIES = 100;

}  // namespace

std::string host_fresh_name(std::string_view head, std::string_view tail) {
  std::string name(head);
  name += std::to_string(static_cast<long>(::getpid()));
  name += '-';
  name += std::to_string(random_number());
  name += tail;
  return name;
}

int host_file_create_fresh(std::string_view head, std::string_view tail, int mode, std::string* name) {
  for (int attempt = 0; attempt < CREATE_TRIES; ++attempt) {
    *name = host_fresh_name(head, tail);
    const int fd = host_file_create_new_mode(name->c_str(), mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

std::string host_temp_dir() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}
