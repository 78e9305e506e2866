// The PC-9801 key bytes: the byte each special key sends after KEYBYTE_PREFIX
// while the program's key mode is on, which is also the key's scan code in
// the keyboard BIOS path.  A key code is minus its key byte.  Named here once,
// for the decoder of the terminal's bytes and for the console's key codes.
#pragma once

// What a special key sends first while the key mode is on.
constexpr unsigned char KEYBYTE_PREFIX = 0x7F;

constexpr unsigned char KEYBYTE_ROLLUP = 0x36;
constexpr unsigned char KEYBYTE_ROLLDOWN = 0x37;
constexpr unsigned char KEYBYTE_INS = 0x38;
constexpr unsigned char KEYBYTE_DEL = 0x39;
constexpr unsigned char KEYBYTE_UP = 0x3A;
constexpr unsigned char KEYBYTE_LEFT = 0x3B;
constexpr unsigned char KEYBYTE_RIGHT = 0x3C;
constexpr unsigned char KEYBYTE_DOWN = 0x3D;
constexpr unsigned char KEYBYTE_HOME = 0x3E;  // HOME/CLR
constexpr unsigned char KEYBYTE_HELP = 0x3F;
constexpr unsigned char KEYBYTE_CLR = 0xAE;  // SHIFT+HOME/CLR

// The function keys: f1 to f10 and right after them vf1 to vf5 (the extended
// key set), in their plain, SHIFT and CTRL forms.
constexpr int KEYBYTE_F_KEYS = 10;
constexpr int KEYBYTE_VF_KEYS = 5;
constexpr unsigned char KEYBYTE_F1 = 0x62;
constexpr unsigned char KEYBYTE_VF1 = KEYBYTE_F1 + KEYBYTE_F_KEYS;  // 6Ch
constexpr unsigned char KEYBYTE_SHIFT_F1 = 0x82;
constexpr unsigned char KEYBYTE_SHIFT_VF1 = KEYBYTE_SHIFT_F1 + KEYBYTE_F_KEYS;
constexpr unsigned char KEYBYTE_CTRL_F1 = 0x92;
constexpr unsigned char KEYBYTE_CTRL_VF1 = KEYBYTE_CTRL_F1 + KEYBYTE_F_KEYS;
static_assert(KEYBYTE_VF1 == 0x6C && KEYBYTE_SHIFT_VF1 == 0x8C && KEYBYTE_CTRL_VF1 == 0x9C);

// The key byte of function key n (1 to 10 f1 to f10, 11 to 15 vf1 to vf5);
// CTRL wins when both modifiers are held.
constexpr unsigned char keybyte_function(int n, int shift, int ctrl) {
  return static_cast<unsigned char>((ctrl ? KEYBYTE_CTRL_F1 : shift ? KEYBYTE_SHIFT_F1 : KEYBYTE_F1) + n - 1);
}

// True for the key byte of any function key in any form.
constexpr bool keybyte_is_function(unsigned b) {
  constexpr int n = KEYBYTE_F_KEYS + KEYBYTE_VF_KEYS;
  return (b >= KEYBYTE_F1 && b < KEYBYTE_F1 + n) || (b >= KEYBYTE_SHIFT_F1 && b < KEYBYTE_SHIFT_F1 + n) ||
         (b >= KEYBYTE_CTRL_F1 && b < KEYBYTE_CTRL_F1 + n);
}
static_assert(keybyte_function(15, 0, 0) == 0x70 && keybyte_function(10, 1, 0) == 0x8B &&
              keybyte_function(15, 1, 1) == 0xA0);
static_assert(keybyte_is_function(0x62) && keybyte_is_function(0x90) && !keybyte_is_function(0x91) &&
              !keybyte_is_function(0xA1) && !keybyte_is_function(0x61));

// The keyboard BIOS gives scan code 1Ah with character 0 for CTRL+@: that is
// the character 0, not a special key.
constexpr unsigned char KEYBYTE_SCAN_CTRL_AT = 0x1A;
