// A screen of any size as cells of UTF-8 text, for a full-screen program
// that lays out its own picture (not the PC-9801 model): each cell holds the
// text of one character, or is the right half of a character two columns
// wide.  Plain memory; the renderer draws it on the terminal by difference.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Colours 0 to 7 as the ANSI numbers (0 black, 1 red, 2 green, 3 yellow,
// 4 blue, 5 magenta, 6 cyan, 7 white); TERM_DEFAULT the terminal's own.
constexpr int8_t TERM_DEFAULT = -1;
constexpr uint8_t TERM_BOLD = 1;
constexpr uint8_t TERM_UNDERLINE = 2;
constexpr uint8_t TERM_REVERSE = 4;

struct TermStyle {
  int8_t fg = TERM_DEFAULT;
  int8_t bg = TERM_DEFAULT;
  uint8_t attrs = 0;  // TERM_BOLD | TERM_UNDERLINE | TERM_REVERSE
  bool operator==(const TermStyle&) const = default;
};

struct TermCell {
  char text[7];  // UTF-8 of what the cell shows (a wide character's whole text in its left cell)
  uint8_t len;   // bytes of text
  uint8_t cols;  // 1; 2 for the left cell of a wide character; 0 for its right cell
  TermStyle style;
  bool operator==(const TermCell& o) const {
    return len == o.len && cols == o.cols && style == o.style &&
           std::char_traits<char>::compare(text, o.text, len) == 0;
  }
};

struct TermGrid {
  int cols = 0, rows = 0;
  std::vector<TermCell> cells;  // row by row
};

// Make the grid cols x rows of blanks in the default style.
void grid_reset(TermGrid* g, int cols, int rows);
// Fill the cells [col, col + count) of row with blanks of style (a wide
// character cut by either end loses its other half to a blank).
void grid_fill(TermGrid* g, int col, int row, int count, TermStyle style);
// Put one character of cols columns (1 or 2) at (col, row).  A character
// that does not fit before the right edge, or before limit, is a blank.
// Returns the columns taken.
int grid_put(TermGrid* g, int col, int row, const char* text, int len, int cols, TermStyle style, int limit);
// Put ASCII text (a byte outside 20h to 7Eh shows as "?"); stops at limit
// (the column after the last one it may use).  Returns the next column.
int grid_put_ascii(TermGrid* g, int col, int row, const std::string& text, TermStyle style, int limit);
// Change the style of the cells [col, col + count) of row, keeping their text.
void grid_restyle(TermGrid* g, int col, int row, int count, TermStyle style);

// The grid's text, one line per row with trailing blanks cut (for tests
// and the text screenshot).
std::string grid_text(const TermGrid& g);
