// The console writers of both programs.
#include "console/screen.h"
#include "host/console_out.h"

void con_puts(const char* text) { host_console_puts(text); }

// Why these do nothing: on a DOS console they switch to 25-line mode and hide
// or show the function-key line by escape sequences.  A terminal has no such
// modes; Pelmaint's main takes the terminal for full-screen work (term_open)
// and gives it back (term_close), which is all the terminal needs.
void con_lines25() {}
void con_fkeys_off() {}
void con_fkeys_on() {}
