#include "support/key_script.h"

#include <cstring>

#include "term/key_decode.h"

namespace {

// The keys of an xterm without modifiers: arrows, Home, End, Insert,
// Delete, Page Up, Page Down, F1 to F12.
const char* const XTERM_KEYBOARD[] = {
    "\x1b[A",   "\x1b[B",   "\x1b[C",   "\x1b[D",   "\x1b[H",   "\x1b[F",   "\x1b[2~",  "\x1b[3~",
    "\x1b[5~",  "\x1b[6~",  "\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1b[15~", "\x1b[17~",
    "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~",
};

// The xterm modifier parameters, fewest modifiers first: none, Shift, Ctrl,
// Shift+Ctrl.
constexpr int MODIFIERS[] = {1, 2, 5, 6};

// An xterm key with modifier parameter m: "ESC [ n ~" becomes
// "ESC [ n ; m ~", "ESC [ x" and "ESC O x" become "ESC [ 1 ; m x".
std::string with_modifier(const std::string& plain, int m) {
  if (m == 1) return plain;
  std::string mod = std::to_string(m);
  if (plain.back() == '~') return plain.substr(0, plain.size() - 1) + ";" + mod + "~";
  return "\x1b[1;" + mod + plain.back();
}

TermKey blank_key(TermKeyKind kind) {
  TermKey k;
  std::memset(&k, 0, sizeof k);
  k.kind = kind;
  return k;
}

// Every special key an xterm sends, decoded once.
const std::vector<TermKey>& xterm_special_keys() {
  static const std::vector<TermKey> keys = [] {
    std::vector<TermKey> all;
    for (int m : MODIFIERS) {
      for (const char* plain : XTERM_KEYBOARD) {
        for (const TermKey& k : keys_from_terminal(with_modifier(plain, m)))
          if (k.kind == TERMKEY_SPECIAL) all.push_back(k);
      }
    }
    return all;
  }();
  return keys;
}

// The modifiers a key byte carries itself (for a key no terminal sends).
void own_modifiers(unsigned char b, int* shift, int* ctrl) {
  constexpr int n = KEYBYTE_F_KEYS + KEYBYTE_VF_KEYS;
  if (b == KEYBYTE_CLR || (b >= KEYBYTE_SHIFT_F1 && b < KEYBYTE_SHIFT_F1 + n)) *shift = 1;
  if (b >= KEYBYTE_CTRL_F1 && b < KEYBYTE_CTRL_F1 + n) *ctrl = 1;
}

}  // namespace

std::vector<TermKey> keys_from_terminal(const std::string& bytes) {
  std::vector<TermKey> keys;
  KeyDecoder state{};
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  int len = static_cast<int>(bytes.size());
  while (len > 0) {
    TermKey k;
    KeyDecodeResult r = key_decode(&state, p, len, 1, &k);
    // A character without a Shift-JIS form is no key of the screen layer,
    // as the terminal layer's term_read_key gives them.
    if (r.status == KEYDEC_KEY && k.kind != TERMKEY_UNMAPPED) keys.push_back(k);
    p += r.used;
    len -= r.used;
  }
  return keys;
}

std::vector<TermKey> keys_text(const char* utf8) { return keys_from_terminal(utf8); }

TermKey key_special(unsigned char key_byte, int shift, int ctrl) {
  for (const TermKey& k : xterm_special_keys()) {
    if (k.key_byte == key_byte && (k.shift || !shift) && (k.ctrl || !ctrl)) return k;
  }
  TermKey k = blank_key(TERMKEY_SPECIAL);
  k.key_byte = key_byte;
  k.shift = shift;
  k.ctrl = ctrl;
  own_modifiers(key_byte, &k.shift, &k.ctrl);
  return k;
}

TermKey key_byte(unsigned char b) {
  if (b < 0x80 && b != 0x7F) {
    std::vector<TermKey> keys = keys_from_terminal(std::string(1, static_cast<char>(b)));
    if (keys.size() == 1) return keys[0];
  }
  TermKey k = blank_key(TERMKEY_TEXT);
  k.text[0] = b;
  k.text_len = 1;
  k.raw[0] = b;
  k.raw_len = 1;
  return k;
}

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
