// The source of decoded keys: the real terminal or a test script, and the
// helpers that build script keys.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "console/keys.h"
#include "console/screen.h"
#include "host/charset.h"

namespace {

struct Source {
  bool scripted = false;
  std::deque<TermKey> script;
};

Source& source() {
  static Source s;
  return s;
}

TermKey blank_key(TermKeyKind kind) {
  TermKey k;
  std::memset(&k, 0, sizeof k);
  k.kind = kind;
  return k;
}

void set_raw(TermKey* k, const std::string& bytes) {
  size_t n = bytes.size() < sizeof k->raw ? bytes.size() : sizeof k->raw;
  std::memcpy(k->raw, bytes.data(), n);
  k->raw_len = static_cast<int>(n);
}

// The tail of an xterm sequence for a key byte, without its modifier: final
// letter (SS3 / CSI 1;m form) or number (CSI n~ form).
struct XtermKey {
  unsigned char key_byte;
  char letter;  // 0 when the key uses the number form
  int number;
};

constexpr XtermKey XTERM_KEYS[] = {
    {0x36, 0, 6},   {0x37, 0, 5},   {0x38, 0, 2},   {0x39, 0, 3},   {0x3A, 'A', 0}, {0x3B, 'D', 0},
    {0x3C, 'C', 0}, {0x3D, 'B', 0}, {0x3E, 'H', 0}, {0x3F, 'F', 0}, {0x62, 'P', 0}, {0x63, 'Q', 0},
    {0x64, 'R', 0}, {0x65, 'S', 0}, {0x66, 0, 15},  {0x67, 0, 17},  {0x68, 0, 18},  {0x69, 0, 19},
    {0x6A, 0, 20},  {0x6B, 0, 21},  {0x6C, 0, 23},  {0x6D, 0, 24},  {0x6E, 0, 25},  {0x6F, 0, 26},
    {0x70, 0, 28},
};

// The unmodified key of a key byte and the modifiers the byte itself carries
// (SHIFT+f1 is f1 with SHIFT, SHIFT+HOME/CLR is HOME with SHIFT).
unsigned char base_key(unsigned char b, int* shift, int* ctrl) {
  if (b == 0xAE) {
    *shift = 1;
    return 0x3E;
  }
  if (b >= 0x82 && b <= 0x90) {
    *shift = 1;
    return static_cast<unsigned char>(b - 0x20);
  }
  if (b >= 0x92 && b <= 0xA0) {
    *ctrl = 1;
    return static_cast<unsigned char>(b - 0x30);
  }
  return b;
}

std::string xterm_bytes(unsigned char b, int shift, int ctrl) {
  for (const XtermKey& x : XTERM_KEYS) {
    if (x.key_byte != b) continue;
    int mod = 1 + (shift ? 1 : 0) + (ctrl ? 4 : 0);
    char seq[16];
    if (x.letter != 0 && mod == 1) {
      bool ss3 = b >= 0x62;  // f1 to f4 are sent as SS3
      std::snprintf(seq, sizeof seq, "\x1b%c%c", ss3 ? 'O' : '[', x.letter);
    } else if (x.letter != 0) {
      std::snprintf(seq, sizeof seq, "\x1b[1;%d%c", mod, x.letter);
    } else if (mod == 1) {
      std::snprintf(seq, sizeof seq, "\x1b[%d~", x.number);
    } else {
      std::snprintf(seq, sizeof seq, "\x1b[%d;%d~", x.number, mod);
    }
    return seq;
  }
  return "";
}

}  // namespace

int kbd_source_next(TermKey* out, int wait) {
  Source& s = source();
  if (!s.scripted) {
    if (!term_is_active()) {
      // Why: with no terminal taken there is nobody to type; ESC leads every
      // dialog and the menu out instead of waiting for ever.
      if (wait) *out = key_byte(KEY_ESC);
      return wait ? 1 : 0;
    }
    // Why: a burst of input (a paste) is read as fast as it comes; the
    // screen is drawn only when no input is waiting, before the wait.
    if (term_read_key(out, 0)) return 1;
    if (!wait) return 0;
    term_draw(scr_model(), cursor_state());
    if (term_read_key(out, 1)) return 1;
    *out = key_byte(KEY_ESC);  // the terminal has gone
    return 1;
  }
  // A script's keys are typed only as the program waits for them, so none
  // is ever waiting unread.
  if (!wait) return 0;
  if (s.script.empty()) {
    std::fputs("key script ran out: the program waited for one more key than the test typed\n", stderr);
    std::abort();
  }
  *out = s.script.front();
  s.script.pop_front();
  return 1;
}

void kbd_use_script(const std::vector<TermKey>& keys) {
  Source& s = source();
  s.scripted = true;
  s.script.assign(keys.begin(), keys.end());
  kbd_drop_pending();
}

void kbd_use_terminal() {
  Source& s = source();
  s.scripted = false;
  s.script.clear();
  kbd_drop_pending();
}

int kbd_script_left() { return static_cast<int>(source().script.size()); }

std::vector<TermKey> keys_text(const char* utf8) {
  std::vector<TermKey> keys;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p != 0) {
    size_t n = *p < 0x80 ? 1 : *p < 0xE0 ? 2 : *p < 0xF0 ? 3 : 4;
    size_t avail = std::strlen(reinterpret_cast<const char*>(p));
    if (n > avail) n = avail;
    std::string sj;
    if (utf8_to_sjis(reinterpret_cast<const char*>(p), n, &sj) && (sj.size() == 1 || sj.size() == 2)) {
      TermKey k = blank_key(TERMKEY_TEXT);
      std::memcpy(k.text, sj.data(), sj.size());
      k.text_len = static_cast<int>(sj.size());
      set_raw(&k, std::string(reinterpret_cast<const char*>(p), n));
      keys.push_back(k);
    }
    p += n;
  }
  return keys;
}

TermKey key_special(unsigned char key_byte, int shift, int ctrl) {
  TermKey k = blank_key(TERMKEY_SPECIAL);
  k.key_byte = key_byte;
  int own_shift = 0, own_ctrl = 0;
  unsigned char base = base_key(key_byte, &own_shift, &own_ctrl);
  k.shift = shift || own_shift;
  k.ctrl = ctrl || own_ctrl;
  set_raw(&k, xterm_bytes(base, k.shift, k.ctrl));
  return k;
}

TermKey key_byte(unsigned char b) {
  TermKey k = blank_key(TERMKEY_TEXT);
  k.text[0] = b;
  k.text_len = 1;
  k.raw[0] = b;
  k.raw_len = 1;
  return k;
}
