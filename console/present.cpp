#include "console/keys.h"
#include "console/screen.h"
#include "term/terminal.h"

void scr_present() {
  if (term_is_active()) term_draw(scr_model(), cursor_state());
}
