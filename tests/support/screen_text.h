// Reading the screen model as a person sees it, for tests.
#pragma once
#include <cstdint>
#include <string>

// The Shift-JIS bytes shown by count cells from (col, row), following the
// cells across row ends and stopping at the end of the screen.  A full-width
// character comes back whole from its left half; its right half adds nothing.
// A right half without its left half, and an empty cell (word 0), read as a
// space.  The PC-9801 box-drawing characters come back as their Shift-JIS
// codes 869Fh to 86FCh.  Secret cells are read like any other (see
// screen_attr for the attribute).
std::string screen_sjis(int col, int row, int count);
// All 80 cells of a row.
std::string screen_row_sjis(int row);
// The same as UTF-8 (CP932); a byte that CP932 cannot map (the box-drawing
// row among them) becomes "?".
std::string screen_row_utf8(int row);
std::string screen_utf8(int col, int row, int count);
// The attribute byte of one cell.
uint8_t screen_attr(int col, int row);
// The character word of one cell.
uint16_t screen_word(int col, int row);
