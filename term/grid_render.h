// Drawing a cell grid of any size on an xterm-compatible UTF-8 terminal by
// difference: what changed since the last draw, with short cursor moves and
// an SGR sequence only where the style changes.  Pure: grid and last shown
// state in, bytes out.
#pragma once
#include <string>

#include "term/grid.h"

// Where the terminal's cursor is to stand, and whether it shows.
struct TermGridCursor {
  bool shown = false;
  int col = 0, row = 0;
};

// What the terminal shows after the last render, as far as it is known.
struct TermGridShown {
  TermGrid grid;       // the cells drawn
  bool valid = false;  // false: nothing is known; the next render clears and draws all
  TermStyle style;     // the SGR state last set
  bool style_known = false;
  int col = -1, row = -1;  // where the terminal's cursor stands, -1 unknown
  bool cursor_shown = false;
};

// Append to *out the bytes that bring the terminal from *shown to grid and
// cursor, and record the new state in *shown.  A grid of another size than
// the one shown is drawn whole.  Nothing changed and the same cursor:
// nothing appended.  While cells are written the cursor is hidden.
void term_grid_render(const TermGrid& grid, const TermGridCursor& cursor, TermGridShown* shown, std::string* out);

// The SGR sequence of a style, from a reset: "\x1b[0;1;7;33m".
std::string term_grid_sgr(const TermStyle& s);
