/*
 * Paints one frame in order: the grid reset to the state's size, the title, the screen st.screen
 * names, then the bottom lines, whose cursor is returned.
 */
#include "pelmo/browse/draw/draw.h"

#include "pelmo/browse/draw/draw_text.h"

DrawCursor browse_draw(TermGrid* g, const BrowseState& st, bool progress) {
  grid_reset(g, st.cols, st.rows);
  draw_title(g, st);
  switch (st.screen) {
    case ON_GRID: draw_grid_screen(g, st); break;
    case ON_FORM: draw_form_screen(g, st); break;
    case ON_COUNTS: draw_counts_screen(g, st); break;
    case ON_HELP: draw_help_screen(g, st); break;
    case ON_CONFLICTS: draw_conflicts_screen(g, st); break;
  }
  return draw_bottom(g, st, progress);
}
