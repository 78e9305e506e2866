// Keys, key mode, buzzer and cursor.
#pragma once
#include <vector>

#include "host/terminal.h"

// Key codes of the special keys: minus the byte the key sends after 7Fh.
enum KeyCode : int {
  KEY_BS = 8,
  KEY_CR = 13,
  KEY_ESC = 27,
  KEY_ROLLUP = -0x36,
  KEY_ROLLDOWN = -0x37,
  KEY_INS = -0x38,
  KEY_DEL = -0x39,
  KEY_UP = -0x3A,
  KEY_LEFT = -0x3B,
  KEY_RIGHT = -0x3C,
  KEY_DOWN = -0x3D,
  KEY_HOME = -0x3E,
  KEY_HELP = -0x3F,
  KEY_CLR = -0xAE,
  KEY_F1 = -0x62,        // to KEY_F1 - 9 for f10
  KEY_VF1 = -0x6C,       // to -0x70
  KEY_SHIFT_F1 = -0x82,  // to -0x8B
  KEY_SHIFT_VF1 = -0x8C, // to -0x90
  KEY_CTRL_F1 = -0x92,   // to -0x9B
  KEY_CTRL_VF1 = -0x9C,  // to -0xA0
};

int kbd_getkey();
int kbd_getkey_bios();
void kbd_clear();
int kbd_shift_held();
int kbd_ctrl_held();
// One byte of console input without echo (the DOS character input): waits.
int kbd_read_byte();
void keys_take();
void keys_restore();
int keys_taken();
void beep();
int cursor_move(int col, int row);
int cursor_form(int shown, int blink, int rate, int top, int bottom);
int cursor_default();
// The cursor as the terminal is to show it.
const TermCursor& cursor_state();

// Where keys come from.  By default the real terminal; tests give a script of
// decoded keys instead (exhausting it ends the process with a message).
void kbd_use_script(const std::vector<TermKey>& keys);
void kbd_use_terminal();
// Script helpers: typed text (UTF-8, turned into Shift-JIS characters) and
// one special key by its key byte.
std::vector<TermKey> keys_text(const char* utf8);
TermKey key_special(unsigned char key_byte, int shift = 0, int ctrl = 0);
TermKey key_byte(unsigned char b);
