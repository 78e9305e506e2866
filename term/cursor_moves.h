// The short escape sequences that both renderers send to place the cursor.
#pragma once
#include <string>

// Append the decimal digits of n (0 or more) to out.
void term_append_number(std::string* out, int n);
// Append what moves the terminal's cursor from (*at_col, *at_row) to (col,
// row): nothing when it is there, CUF on the same row when the target lies
// to the right of a known column, else CUP (ESC [H for the top-left cell).
// *at_col and *at_row become col and row.
void term_move_cursor(int* at_col, int* at_row, int col, int row, std::string* out);
