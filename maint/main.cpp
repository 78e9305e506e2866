// Pelmaint: the full-screen maintenance utility of a Pelmora database.
// "--help" or "--version" as the only argument prints and ends without taking
// the terminal; every other argument is ignored.
//
// No critical-error handler is installed: on Linux a device error already
// comes back as a failing file operation, which the jobs report with their own
// messages, and nothing ever stops to ask Abort, Retry or Ignore.
#include <clocale>
#include <cstdio>
#include <string>

#include "host/file.h"
#include "host/program_info.h"
#include "host/std_fds.h"
#include "maint/frame.h"
#include "maint/terminal_take.h"

namespace {

const char HELP[] =
    "Usage: Pelmaint [--help | --version]\n"
    "\n"
    "Full-screen maintenance of a Pelmora database (.DBF table and .DBT memo\n"
    "file) in a terminal of at least 80 x 25: create a new database, remove the\n"
    "records marked as deleted, delete all records keeping the captions, and\n"
    "copy a database into a new, compacted one.  Up and Down choose a job,\n"
    "Enter runs it, Esc ends.  Any other argument is ignored.  See Pelmaint(1).\n";

}  // namespace

int main(int argc, char** argv) {
  host_open_missing_std_fds();
  std::setlocale(LC_ALL, "");
  const int info = host_program_info(argc, argv);
  if (info == PROGRAM_INFO_VERSION) {
    host_print_version("Pelmaint");
    return 0;
  }
  if (info == PROGRAM_INFO_HELP) {
    std::fputs(HELP, stdout);
    return 0;
  }
  // Names typed into the fields arrive as Shift-JIS bytes.
  host_paths_are_sjis(true);
  if (maint_take_terminal() != 0) return 1;
  int status = maint_run();
  maint_give_terminal_back();
  return status;
}
