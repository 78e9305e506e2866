/*
 * Keeps a screen as cells, where a wide character is a left cell holding the text and an empty
 * right cell. Functions that replace text clip to the grid and free the old cell first, so that no
 * half of a wide character stays behind. Restyling leaves text and widths alone and needs no such
 * step.
 */
#include "term/grid.h"

namespace {

TermCell blank(TermStyle style) {
  TermCell c{};
  c.text[0] = ' ';
  c.len = 1;
  c.cols = 1;
  c.style = style;
  return c;
}

// Does no bounds check, so callers must clip col and row first.
inline TermCell& at(TermGrid* g, int col, int row) { return g->cells[static_cast<size_t>(row) * g->cols + col]; }

// Before a cell is written over: the other half of a wide character that
// it is part of becomes a blank.
void free_cell(TermGrid* g, int col, int row) {
  TermCell& c = at(g, col, row);
  if (c.cols == 2 && col + 1 < g->cols) at(g, col + 1, row) = blank(at(g, col + 1, row).style);
  if (c.cols == 0 && col > 0) at(g, col - 1, row) = blank(at(g, col - 1, row).style);
}

}  // namespace

void grid_reset(TermGrid* g, int cols, int rows) {
  g->cols = cols < 0 ? 0 : cols;
  g->rows = rows < 0 ? 0 : rows;
  g->cells.assign(static_cast<size_t>(g->cols) * g->rows, blank(TermStyle{}));
}

void grid_fill(TermGrid* g, int col, int row, int count, TermStyle style) {
  if (row < 0 || row >= g->rows) return;
  // The start is clipped but the end still counts from the given col: col -2 with count 5 fills
  // columns 0 to 2.
  for (int c = col < 0 ? 0 : col; c < col + count && c < g->cols; ++c) {
    free_cell(g, c, row);
    at(g, c, row) = blank(style);
  }
}

int grid_put(TermGrid* g, int col, int row, const char* text, int len, int cols, TermStyle style, int limit) {
  if (row < 0 || row >= g->rows || col < 0) return 0;
  if (limit > g->cols) limit = g->cols;
  if (col >= limit) return 0;
  // With limit 80, a wide character at column 79 has no room for its right half, so one blank is
  // written instead.
  if (cols == 2 && col + 1 >= limit) {
    grid_fill(g, col, row, 1, style);
    return 1;
  }
  free_cell(g, col, row);
  // The second cell may be the left half of another wide character, whose right half at col + 2
  // must then become a blank.
  if (cols == 2) free_cell(g, col + 1, row);
  TermCell& c = at(g, col, row);
  c = TermCell{};
  const int n = len > static_cast<int>(sizeof c.text) ? static_cast<int>(sizeof c.text) : len;
  for (int k = 0; k < n; ++k) c.text[k] = text[k];
  c.len = static_cast<uint8_t>(n);
  c.cols = static_cast<uint8_t>(cols == 2 ? 2 : 1);
  c.style = style;
  if (cols == 2) {
    TermCell& right = at(g, col + 1, row);
    right = TermCell{};
    right.cols = 0;
    right.style = style;
  }
  return cols == 2 ? 2 : 1;
}

int grid_put_ascii(TermGrid* g, int col, int row, const std::string& text, TermStyle style, int limit) {
  for (char ch : text) {
    if (col >= limit || col >= g->cols) break;
    const char shown = ch >= 0x20 && ch < 0x7F ? ch : '?';
    // For a row outside the grid or a negative col, grid_put returns 0, so col comes back
    // unchanged.
    col += grid_put(g, col, row, &shown, 1, 1, style, limit);
  }
  return col;
}

void grid_restyle(TermGrid* g, int col, int row, int count, TermStyle style) {
  if (row < 0 || row >= g->rows) return;
  for (int c = col < 0 ? 0 : col; c < col + count && c < g->cols; ++c) at(g, c, row).style = style;
}

std::string grid_text(const TermGrid& g) {
  std::string out;
  for (int r = 0; r < g.rows; ++r) {
    std::string line;
    for (int c = 0; c < g.cols; ++c) {
      const TermCell& cell = g.cells[static_cast<size_t>(r) * g.cols + c];
      // A right cell adds nothing, as its character came with the left cell.
      if (cell.cols != 0) line.append(cell.text, cell.len);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  return out;
}
