// Building the key script that a test types into the program.
#pragma once
#include <vector>

#include "console/keys.h"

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
