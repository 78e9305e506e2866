/*
 * Compares the wanted grid with the record of the last draw and sends only the cells that differ.
 * Cursor place and style stay in the record between cells and calls, so changed neighbours in one
 * style need no new move or SGR. The record holds only while nothing else writes to the terminal;
 * after other output the caller must clear valid.
 */
#include "term/grid_render.h"

#include "term/cursor_moves.h"

std::string term_grid_sgr(const TermStyle& s) {
  // The leading 0 drops the previous style, so a colour outside 0 to 7, such as TERM_DEFAULT,
  // needs no code.
  std::string out = "\x1b[0";
  if (s.attrs & TERM_BOLD) out += ";1";
  if (s.attrs & TERM_UNDERLINE) out += ";4";
  if (s.attrs & TERM_REVERSE) out += ";7";
  if (s.fg >= 0 && s.fg <= 7) {
    out += ";3";
    out += static_cast<char>('0' + s.fg);
  }
  if (s.bg >= 0 && s.bg <= 7) {
    out += ";4";
    out += static_cast<char>('0' + s.bg);
  }
  out += 'm';
  return out;
}

void term_grid_render(const TermGrid& grid, const TermGridCursor& cursor, TermGridShown* st, std::string* out) {
  const bool full = !st->valid || st->grid.cols != grid.cols || st->grid.rows != grid.rows;
  bool hidden = false;
  auto hide = [&] {
    if (hidden) return;
    // A full draw hides the cursor whatever the record says, since a new record knows nothing of
    // the terminal.
    if (full || st->cursor_shown) *out += "\x1b[?25l";
    hidden = true;
    st->cursor_shown = false;
  };
  // The style is reset before the clear because many terminals erase with the current background
  // colour.
  if (full) {
    hide();
    *out += "\x1b[0m\x1b[H\x1b[2J";
    st->style = TermStyle{};
    st->style_known = true;
    st->col = st->row = 0;
    // After the clear the terminal shows blanks of the default style.
    grid_reset(&st->grid, grid.cols, grid.rows);
  }
  for (int row = 0; row < grid.rows; ++row) {
    const TermCell* now = grid.cells.data() + static_cast<size_t>(row) * grid.cols;
    const TermCell* was = st->grid.cells.data() + static_cast<size_t>(row) * grid.cols;
    for (int c = 0; c < grid.cols;) {
      const TermCell& cell = now[c];
      if (cell.cols == 0) {  // a right half without its left: drawn as a blank
        ++c;
        continue;
      }
      const int width = cell.cols == 2 && c + 1 < grid.cols ? 2 : 1;
      bool dirty = false;
      // Both halves are compared, since a wide character can only be redrawn whole.
      for (int k = 0; k < width && !dirty; ++k) dirty = !(now[c + k] == was[c + k]);
      if (dirty) {
        hide();
        term_move_cursor(&st->col, &st->row, c, row, out);
        if (!st->style_known || !(st->style == cell.style)) {
          *out += term_grid_sgr(cell.style);
          st->style = cell.style;
          st->style_known = true;
        }
        if (cell.cols == 2 && width == 1) {
          *out += ' ';
        } else {
          out->append(cell.text, cell.len);
        }
        st->col += width;
        // At the right margin the terminal holds a pending wrap: its next
        // move is uncertain, so the position is taken as unknown.
        if (st->col >= grid.cols) st->col = st->row = -1;
      }
      c += width;
    }
  }
  if (cursor.shown) {
    const int row = cursor.row < 0 ? 0 : cursor.row >= grid.rows ? grid.rows - 1 : cursor.row;
    const int col = cursor.col < 0 ? 0 : cursor.col >= grid.cols ? grid.cols - 1 : cursor.col;
    term_move_cursor(&st->col, &st->row, col, row, out);
    // If cells were drawn, hide() has cleared cursor_shown, so the cursor is shown again here,
    // after it reaches its final place.
    if (!st->cursor_shown) *out += "\x1b[?25h";
    st->cursor_shown = true;
  } else if (st->cursor_shown) {
    *out += "\x1b[?25l";
    st->cursor_shown = false;
  }
  st->grid = grid;
  st->valid = true;
}
