#include "support/key_script.h"

KeyScript& KeyScript::text(const char* utf8) {
  std::vector<TermKey> typed = keys_text(utf8);
  keys.insert(keys.end(), typed.begin(), typed.end());
  return *this;
}

KeyScript& KeyScript::key(int code, int shift, int ctrl) {
  TermKey k = code < 0 ? key_special(static_cast<unsigned char>(-code), shift, ctrl)
                       : key_byte(static_cast<unsigned char>(code));
  k.shift = k.shift || shift;
  k.ctrl = k.ctrl || ctrl;
  keys.push_back(k);
  return *this;
}

void KeyScript::use() const { kbd_use_script(keys); }
