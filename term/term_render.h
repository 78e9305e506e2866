// Drawing the screen model on an xterm-compatible UTF-8 terminal by
// difference: what changed since the last draw, with short cursor moves and
// attribute changes only where they change.  Pure: model and last shown
// state in, bytes out.
#pragma once
#include <string>

#include "term/terminal.h"

// What the terminal shows after the last render, as far as it is known.
struct TermShown {
  TermScreen screen;
  TermCursor cursor;
  int valid;     // 0: nothing is known; the next render clears and draws all
  int sgr;       // attribute state last set (term_render's own key), -1 unknown
  int col, row;  // where the terminal's cursor stands, -1 unknown
  int shape;     // DECSCUSR form last set, -1 unknown
};

// Append to *out the bytes that bring the terminal from *shown to the model
// and the cursor, and record the new state in *shown.  Nothing changed and
// the same cursor: nothing appended.  While cells are written the cursor is
// hidden; a shown cursor is then placed (CUP), shaped (DECSCUSR: an
// underline when its top line is at half the character height or lower,
// else a block; steady or blinking) and shown (DECTCEM).
void term_render(const TermScreen& screen, const TermCursor& cursor, TermShown* shown, std::string* out);

// The SGR sequence for an attribute byte: colour bits 5 to 7, blink bit 1,
// reverse bit 2, underline bit 3; a secret cell (bit 0 clear) is plain.
std::string term_sgr(unsigned char attr);
