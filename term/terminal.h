// The real terminal of the full-screen programs: raw mode and the alternate
// screen, drawing the screen model by difference, reading and decoding keys,
// the bell.  While it is taken, the console's text is held and its bells are
// rung here.  The terminal is given back as it was on every way out (normal
// exit, exit status 1, fatal signals).
#pragma once
#include <cstdint>
#include <string>

#include "term/grid_render.h"

constexpr int TERM_COLS = 80;
constexpr int TERM_ROWS = 25;
constexpr int TERM_CELLS = TERM_COLS * TERM_ROWS;

// The screen model: one character word and one attribute byte per cell, in
// the forms of the PC-9801 text memory.
struct TermScreen {
  uint16_t chars[TERM_CELLS];
  uint8_t attrs[TERM_CELLS];
};

// What the cursor looks like and where it stands.
struct TermCursor {
  int col, row;
  int shown;   // 1 visible
  int steady;  // 1 steady, 0 blinking
  int top;     // top dot line within the character row
  int bottom;  // bottom dot line
  int lines;   // dot lines per row - 1 (15)
};

enum TermKeyKind {
  TERMKEY_TEXT,
  TERMKEY_SPECIAL,
  TERMKEY_UNMAPPED,  // a character typed that Shift-JIS cannot hold (its UTF-8 in raw)
};

// One key as the terminal delivered it, decoded.
struct TermKey {
  TermKeyKind kind;
  unsigned char text[2];   // TEXT: the Shift-JIS bytes of one character
  int text_len;            // 1 or 2
  unsigned char key_byte;  // SPECIAL: the key's byte (36h ROLL UP ... AEh SHIFT+HOME/CLR)
  int shift, ctrl;         // modifiers held with the key
  unsigned char raw[16];   // the terminal's own bytes of the key (as typed)
  int raw_len;
};

// Take the terminal for full-screen work: standard input and output must be a
// terminal of at least 80 x 25.  Returns 0, or -1 with a clear message in why
// that names the program ("Pelmaint needs a terminal: ...").
int term_open(const char* program, std::string* why);
// The same for a program that lays out a screen of the terminal's own size
// (a cell grid): at least min_cols x min_rows when it starts.
int term_open_sized(const char* program, int min_cols, int min_rows, std::string* why);
// The terminal's size now (0 x 0 when it cannot be learnt).
void term_size(int* cols, int* rows);
// Give the terminal back (idempotent): input not yet read discarded, cursor
// shown, alternate screen left, termios restored; then the console text held
// while the terminal was taken is printed.  A fatal signal gives the terminal
// back the same way, with async-signal-safe calls only (the held text is not
// printed then).
void term_close();
int term_is_active();
// Draw what changed in the model since the last draw (everything after a
// resize or the first time), and place and shape the cursor, in one write.
// The model and cursor are remembered so that a resize can redraw them.
void term_draw(const TermScreen& screen, const TermCursor& cursor);
// Next decoded key.  wait != 0: block until one arrives.  Returns 1 with *out
// filled, or 0 when wait == 0 and no key is waiting.  A character that
// Shift-JIS cannot hold is no key here: it is ignored.
int term_read_key(TermKey* out, int wait);
// A program of a cell grid: draw what changed in the grid since the last
// grid draw (everything the first time, after a resize and after a stop),
// and place the cursor, in one write.  Nothing is drawn while a resize that
// term_wait_key has not reported yet is waiting: the grid is of the old size.
void term_draw_grid(const TermGrid& grid, const TermGridCursor& cursor);
// What term_wait_key saw.
enum TermWait {
  TERM_WAIT_TIMEOUT,  // no key within the time
  TERM_WAIT_KEY,      // a key, in *out
  TERM_WAIT_RESIZED,  // the terminal has a new size, or is taken again after a
                      // stop: lay the screen out anew and draw it
};
// The next decoded key, waiting up to timeout_ms (0: not at all, -1: as
// long as it takes), for a program of a cell grid.
TermWait term_wait_key(TermKey* out, int timeout_ms);
// Forget what the terminal shows: the next draw (of either kind) is whole.
void term_redraw_all();
// Stop as a stop signal does (for Ctrl-Z, which raw mode delivers as a
// key): the terminal is given back until the program is continued, then
// taken again, and the next wait says TERM_WAIT_RESIZED.
void term_suspend();
// Throw away every byte that has been typed but not read.
void term_discard_input();
void term_bell();
// Bytes written to the terminal since the start (for the output budget tests).
uint64_t term_bytes_written();
