// Building the keys that a test types into the program.  Keys a terminal
// sends are made by passing the terminal's bytes (as an xterm sends them)
// through the key decoder, so that which bytes are which key is written only
// in the decoder.
#pragma once
#include <string>
#include <vector>

#include "console/keys.h"

// The keys that these terminal bytes give, as the terminal layer decodes them
// when nothing more follows.
std::vector<TermKey> keys_from_terminal(const std::string& bytes);
// Typed text (UTF-8), one key per character turned into Shift-JIS; a
// character Shift-JIS cannot hold is left out, as the terminal does.
std::vector<TermKey> keys_text(const char* utf8);
// The same for a u8"" literal.  Why: plain literals are compiled to Shift-JIS.
inline std::vector<TermKey> keys_text(const char8_t* utf8) { return keys_text(reinterpret_cast<const char*>(utf8)); }
// One special key by its key byte, with SHIFT / CTRL held besides what the
// key byte itself carries (SHIFT+f1 is f1 with SHIFT): the xterm key that
// decodes to it, with that key's bytes.  A PC-9801 key that no terminal key
// stands for (vf3 to vf5 and their forms) is made as it is, with no
// terminal bytes.
TermKey key_special(unsigned char key_byte, int shift = 0, int ctrl = 0);
// One typed byte: what the terminal sends for it, or, for a byte that a
// UTF-8 terminal never sends alone (7Fh, bytes from 80h), that byte as a
// console byte.
TermKey key_byte(unsigned char b);

struct KeyScript {
  std::vector<TermKey> keys;
  // Typed text, one key per character (UTF-8 in, Shift-JIS keys out): use
  // u8"" for anything beyond ASCII.
  KeyScript& text(const char* utf8);
  // The same for a u8"" literal (plain literals are compiled to Shift-JIS).
  KeyScript& text(const char8_t* utf8) { return text(reinterpret_cast<const char*>(utf8)); }
  // One key by its code: a special key (KEY_DOWN, KEY_F1 - 2, ...) or a typed
  // byte (KEY_CR, 24 for CTRL+X, ...).  shift / ctrl: modifiers held with it.
  KeyScript& key(int code, int shift = 0, int ctrl = 0);
  // Make these keys the program's key source.
  void use() const;
};
