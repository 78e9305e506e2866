#include "maint/terminal_take.h"

#include <cstdio>
#include <string>

#include "console/keys.h"
#include "console/screen.h"
#include "host/signals.h"
#include "term/terminal.h"

int maint_take_terminal() {
  host_ignore_break();
  host_ignore_write_signals();
  std::string why;
  if (term_open("Pelmaint", &why) != 0) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  return 0;
}

void maint_give_terminal_back() {
  term_draw(scr_model(), cursor_state());
  term_close();
}
