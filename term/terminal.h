// The real terminal of the full-screen programs: raw mode and the alternate
// screen, drawing the screen model by difference, reading and decoding keys,
// the bell.  While it is taken, the console's text is held and its bells are
// rung here.  The terminal is given back as it was on every way out (normal
// exit, exit status 1, fatal signals).
#pragma once
#include <cstdint>
#include <string>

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
  int shown;      // 1 visible
  int steady;     // 1 steady, 0 blinking
  int top;        // top dot line within the character row
  int bottom;     // bottom dot line
  int lines;      // dot lines per row - 1 (15)
};

enum TermKeyKind { TERMKEY_TEXT, TERMKEY_SPECIAL };

// One key as the terminal delivered it, decoded.
struct TermKey {
  TermKeyKind kind;
  unsigned char text[2];  // TEXT: the Shift-JIS bytes of one character
  int text_len;           // 1 or 2
  unsigned char key_byte; // SPECIAL: the key's byte (36h ROLL UP ... AEh SHIFT+HOME/CLR)
  int shift, ctrl;        // modifiers held with the key
  unsigned char raw[16];  // the terminal's own bytes of the key (as typed)
  int raw_len;
};

// Take the terminal for full-screen work: standard input and output must be a
// terminal of at least 80 x 25.  Returns 0, or -1 with a clear message in why
// that names the program ("Pelmaint needs a terminal: ...").
int term_open(const char* program, std::string* why);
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
// filled, or 0 when wait == 0 and no key is waiting.
int term_read_key(TermKey* out, int wait);
// Throw away every byte that has been typed but not read.
void term_discard_input();
void term_bell();
// Bytes written to the terminal since the start (for the output budget tests).
uint64_t term_bytes_written();
