/*
 * Turns zero-based cell positions into terminal cursor sequences, relying on the caller's record
 * of where the cursor now stands.
 */
#include "term/cursor_moves.h"

void term_append_number(std::string* out, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out->push_back(buf[--len]);
}

void term_move_cursor(int* at_col, int* at_row, int col, int row, std::string* out) {
  if (*at_row == row && *at_col == col) return;
  if (*at_row == row && *at_col >= 0 && *at_col < col) {
    *out += "\x1b[";
    // From column 3 to 7 this gives ESC [ 4 C; a single step leaves the number out, since it
    // defaults to 1.
    if (col - *at_col > 1) term_append_number(out, col - *at_col);
    *out += 'C';
  } else if (row == 0 && col == 0) {
    *out += "\x1b[H";
  } else {
    *out += "\x1b[";
    term_append_number(out, row + 1);
    if (col > 0) {
      *out += ';';
      term_append_number(out, col + 1);
    }
    *out += 'H';
  }
  *at_col = col;
  *at_row = row;
}
