// Pelmaint's hold on the terminal, the same for the program and for the
// test programs that draw its screens.
#pragma once

// Ignore break and the write signals, then take the terminal for the full
// screen.  Returns 0, or 1 after the reason it cannot be taken (no terminal,
// one smaller than 80 x 25) was printed on standard error.
int maint_take_terminal();
// Draw the screen model once more, then give the terminal back as it was.
void maint_give_terminal_back();
