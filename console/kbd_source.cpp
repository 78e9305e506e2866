// The source of decoded keys: the real terminal or a test script.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "console/keys.h"
#include "console/screen.h"

namespace {

struct Source {
  bool scripted = false;
  std::deque<TermKey> script;
};

Source& source() {
  static Source s;
  return s;
}

// The ESC key, which stands in for a user when no terminal is there.
TermKey esc_key() {
  TermKey k;
  std::memset(&k, 0, sizeof k);
  k.kind = TERMKEY_TEXT;
  k.text[0] = KEY_ESC;
  k.text_len = 1;
  k.raw[0] = KEY_ESC;
  k.raw_len = 1;
  return k;
}

}  // namespace

int kbd_source_next(TermKey* out, int wait) {
  Source& s = source();
  if (!s.scripted) {
    if (!term_is_active()) {
      // Why: with no terminal taken there is nobody to type; ESC leads every
      // dialog and the menu out instead of waiting for ever.
      if (wait) *out = esc_key();
      return wait ? 1 : 0;
    }
    // Why: a burst of input (a paste) is read as fast as it comes; the
    // screen is drawn only when no input is waiting, before the wait.
    if (term_read_key(out, 0)) return 1;
    if (!wait) return 0;
    term_draw(scr_model(), cursor_state());
    if (term_read_key(out, 1)) return 1;
    *out = esc_key();  // the terminal has gone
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
