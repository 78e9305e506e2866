// The program's key mode.  On a terminal every special key already arrives
// decoded, so switching the mode is the flag that makes the readers give 7Fh
// and the key byte; the DOS's key definitions have no counterpart here.
#include "console/keys.h"
#include "console/screen.h"

namespace {

struct KeyMode {
  int taken = 0;
  int extended = 0;
  unsigned char bottom_row[SCR_COLS * 3];
};

KeyMode g_mode;

int bottom_row() { return scr_20_lines() ? 19 : 24; }

void row_save() { scr_read_cells(0, bottom_row(), SCR_COLS, 1, g_mode.bottom_row); }

// Why: on the DOS console, setting the key definitions redraws the
// function-key line on the bottom row; the row is put back as it was when the
// mode was switched on.
void row_back() { scr_write_cells(0, bottom_row(), SCR_COLS, 1, g_mode.bottom_row); }

}  // namespace

void keys_take() {
  if (g_mode.taken) return;
  row_save();
  g_mode.taken = 1;
  // Every key of the extended set (vf keys, CTRL + function keys) is decoded
  // from the terminal.
  g_mode.extended = 1;
  row_back();
}

void keys_restore() {
  if (!g_mode.taken) return;
  g_mode.taken = 0;
  row_back();
}

int keys_taken() { return g_mode.taken; }

int keys_extended() { return g_mode.extended; }
