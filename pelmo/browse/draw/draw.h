// The browser's screen drawn from its state into a cell grid of the
// screen's size: the title line, the screen of the moment (the grid, the
// form, the counts, the conflicts, the keys), the message or the line being
// typed, and the line of keys.  Pure but for the records it reads to show.
#pragma once
#include "pelmo/browse/state/state.h"
#include "term/grid.h"

struct DrawCursor {
  bool shown = false;
  int col = 0, row = 0;
};

// Draw st into g (made st.cols x st.rows).  progress: show how far the work
// under way has come.  Returns where the terminal's cursor stands (shown in
// the line being typed only).
DrawCursor browse_draw(TermGrid* g, const BrowseState& st, bool progress);

// The parts, each over the rows it owns.
void draw_title(TermGrid* g, const BrowseState& st);
void draw_grid_screen(TermGrid* g, const BrowseState& st);
void draw_form_screen(TermGrid* g, const BrowseState& st);
void draw_counts_screen(TermGrid* g, const BrowseState& st);
void draw_help_screen(TermGrid* g, const BrowseState& st);
void draw_conflicts_screen(TermGrid* g, const BrowseState& st);
DrawCursor draw_bottom(TermGrid* g, const BrowseState& st, bool progress);
