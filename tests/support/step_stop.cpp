// Linked into the programs that are built again for the tests only
// (pelmo_stepped, Pelmaint_stepped, PELMOTXT_stepped), never into the
// shipped ones: a hook at the named steps of host/fault.h, set before main
// runs, that the environment steers.
//   PELMO_TEST_STEPS=FILE      each step's text is appended to FILE, a line
//                              each, as the program passes it
//   PELMO_TEST_STOP_AT=STEP    at that step the program stops itself with
//                              SIGSTOP (STEP#N: at its Nth time), so that a
//                              test can act at that very moment (kill it,
//                              run another program beside it) and then let
//                              it go on with SIGCONT
//   PELMO_TEST_NO_UNNAMED_FILES=1  the file system seems to have no files
//                              without a name (fault_unnamed_files_missing),
//                              so that a program takes its named way
// Why a stop and not a marker file: the test's waitpid(WUNTRACED) sees the
// stop itself, so it waits for nothing but the moment.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/fault.h"

namespace {

std::string g_log;
std::string g_stop;
int g_stop_nth = 1;
int g_seen = 0;

void on_step(const char* step) {
  if (!g_log.empty()) {
    const int fd = ::open(g_log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      const std::string line = std::string(step) + "\n";
      if (::write(fd, line.data(), line.size()) < 0) {
      }
      ::close(fd);
    }
  }
  if (!g_stop.empty() && g_stop == step && ++g_seen == g_stop_nth) ::raise(SIGSTOP);
}

struct Install {
  Install() {
    const char* log = std::getenv("PELMO_TEST_STEPS");
    const char* stop = std::getenv("PELMO_TEST_STOP_AT");
    if (log) g_log = log;
    if (stop) {
      g_stop = stop;
      const size_t hash = g_stop.rfind('#');
      if (hash != std::string::npos) {
        g_stop_nth = std::atoi(g_stop.c_str() + hash + 1);
        g_stop.resize(hash);
      }
    }
    if (log || stop) fault_on_step(on_step);
    const char* no_unnamed = std::getenv("PELMO_TEST_NO_UNNAMED_FILES");
    if (no_unnamed && std::strcmp(no_unnamed, "1") == 0) fault_unnamed_files_missing(true);
  }
};
const Install g_install;

}  // namespace
