// Pelmaint: the full-screen maintenance utility of a Pelmora database.
// Command-line arguments are ignored.
//
// No critical-error handler is installed: on Linux a device error already
// comes back as a failing file operation, which the jobs report with their own
// messages, and nothing ever stops to ask Abort, Retry or Ignore.
#include <clocale>
#include <cstdio>
#include <string>

#include "console/keys.h"
#include "console/screen.h"
#include "host/file.h"
#include "host/signals.h"
#include "host/std_fds.h"
#include "host/terminal.h"
#include "maint/frame.h"

int main() {
  host_open_missing_std_fds();
  std::setlocale(LC_ALL, "");
  // Names typed into the fields arrive as Shift-JIS bytes.
  host_paths_are_sjis(true);
  host_ignore_break();
  host_ignore_write_signals();
  std::string why;
  if (term_open(&why) != 0) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  int status = maint_run();
  term_draw(scr_model(), cursor_state());
  term_close();
  return status;
}
