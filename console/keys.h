// Keys, key mode, buzzer and cursor.
//
// The console byte source is the stream of decoded keys (TermKey), from the
// real terminal or from a test script.  A text key gives its Shift-JIS bytes;
// a special key gives 7Fh and its key byte while the key mode is on
// (keys_take), else the terminal's own bytes of the key.
#pragma once
#include <vector>

#include "term/key_bytes.h"
#include "term/terminal.h"

// Key codes of the special keys: minus the byte the key sends after 7Fh.
enum KeyCode : int {
  KEY_BS = 8,
  KEY_CR = 13,
  KEY_ESC = 27,
  KEY_ROLLUP = -KEYBYTE_ROLLUP,
  KEY_ROLLDOWN = -KEYBYTE_ROLLDOWN,
  KEY_INS = -KEYBYTE_INS,
  KEY_DEL = -KEYBYTE_DEL,
  KEY_UP = -KEYBYTE_UP,
  KEY_LEFT = -KEYBYTE_LEFT,
  KEY_RIGHT = -KEYBYTE_RIGHT,
  KEY_DOWN = -KEYBYTE_DOWN,
  KEY_HOME = -KEYBYTE_HOME,
  KEY_HELP = -KEYBYTE_HELP,
  KEY_CLR = -KEYBYTE_CLR,
  KEY_F1 = -KEYBYTE_F1,    // to KEY_F1 - 9 for f10
  KEY_VF1 = -KEYBYTE_VF1,  // to KEY_VF1 - 4 for vf5
  KEY_SHIFT_F1 = -KEYBYTE_SHIFT_F1,
  KEY_SHIFT_VF1 = -KEYBYTE_SHIFT_VF1,
  KEY_CTRL_F1 = -KEYBYTE_CTRL_F1,
  KEY_CTRL_VF1 = -KEYBYTE_CTRL_VF1,
};
static_assert(KEY_UP == -58 && KEY_DOWN == -61 && KEY_CLR == -174 && KEY_F1 == -98 && KEY_CTRL_VF1 == -156);

// The code of a control key typed with a letter: CTRL+A 1 to CTRL+Z 26.
constexpr int key_ctrl(char letter) { return letter - 'A' + 1; }

// True for the code of a function key: f1 to f10 and vf1 to vf5, in their
// plain, SHIFT and CTRL forms.
constexpr bool key_is_function(int code) {
  return code < 0 && code > -256 && keybyte_is_function(static_cast<unsigned>(-code));
}

// Next key code, waiting for it (the DOS console path): 0 to 255 one byte;
// 7Fh and c while the key mode is on: -c; a lead byte and t: lead * 256 + t
// as a signed 16-bit number.
int kbd_getkey();
// Next key code, waiting for it (the keyboard BIOS path): a special key gives
// minus its key byte, a character its code (a double-byte one combined).
// Console bytes still pending come first, each as a key of its own.
int kbd_getkey_bios();
// Throw away what has been typed and not read: the pending console bytes and
// every key the terminal holds.  A script's keys count as typed only when
// they are read, so a script is left as it is.
void kbd_clear();
// Non-zero when SHIFT / CTRL was held with the key just read.
int kbd_shift_held();
int kbd_ctrl_held();
// One byte of console input without echo (the DOS character input): waits.
int kbd_read_byte();
// Switch the program's key mode on (nothing if it is on) / off again (nothing
// if it is off).  Both keep the bottom screen row as it was at keys_take.
void keys_take();
void keys_restore();
int keys_taken();
// 1 when the extended key set (vf keys, CTRL + function keys) is known.
int keys_extended();
void beep();
// Place the cursor; a column of 80 or more goes on into the following rows.
// 0 placed, 1 the row is off the screen (the cursor stays).
int cursor_move(int col, int row);
// Set the cursor's settings (an argument out of range, such as -1, leaves its
// setting): shown 0/1, blink 0/1, blink rate 0-31, top and bottom dot line
// 0-19.  Returns 0.
int cursor_form(int shown, int blink, int rate, int top, int bottom);
// A shown, blinking, full-height block cursor.  Returns 0.
int cursor_default();
// The cursor as the terminal is to show it (top and bottom cut to the dot
// lines of a row).
const TermCursor& cursor_state();

// Where keys come from.  By default the real terminal (drawn before every
// wait; while it is not taken, or once it has gone, every wait gives ESC);
// tests give a script of decoded keys instead (tests/support builds them).
// Waiting for a key when the script has run out ends the process with a
// message on stderr.  Both throw away pending console bytes.
void kbd_use_script(const std::vector<TermKey>& keys);
void kbd_use_terminal();
// Keys of the script not yet read.
int kbd_script_left();

// Between the key readers and their source; callers use the functions above.
// Next key from the source: wait != 0 blocks (drawing the screen first on the
// terminal) and always gives a key; wait == 0 gives 0 when none is waiting.
int kbd_source_next(TermKey* out, int wait);
// Forget the console bytes not yet read.
void kbd_drop_pending();
