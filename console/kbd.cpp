// The key readers: console bytes (the DOS path), BIOS-style keys, and the
// modifiers of the key just read.
#include <cstdint>

#include "console/keys.h"
#include "console/sjis.h"
#include "host/sjis_lead.h"

namespace {

// Console bytes of keys already taken from the source and not yet read.
struct Pending {
  unsigned char bytes[32];
  int head = 0, count = 0;
  int shift = 0, ctrl = 0;  // of the key just taken from the source
};

Pending g_pending;

void push_byte(unsigned char b) {
  Pending& p = g_pending;
  if (p.count == static_cast<int>(sizeof p.bytes)) return;  // no key is that long
  p.bytes[(p.head + p.count) % sizeof p.bytes] = b;
  ++p.count;
}

int pop_byte() {
  Pending& p = g_pending;
  unsigned char b = p.bytes[p.head];
  p.head = static_cast<int>((p.head + 1) % sizeof p.bytes);
  --p.count;
  return b;
}

TermKey take_key() {
  TermKey k;
  kbd_source_next(&k, 1);
  g_pending.shift = k.shift;
  g_pending.ctrl = k.ctrl;
  return k;
}

// The console bytes a key stands for.
void push_key_bytes(const TermKey& k) {
  if (k.kind == TERMKEY_TEXT) {
    for (int i = 0; i < k.text_len; ++i) push_byte(k.text[i]);
  } else if (keys_taken()) {
    push_byte(KEYBYTE_PREFIX);
    push_byte(k.key_byte);
  } else {
    for (int i = 0; i < k.raw_len; ++i) push_byte(k.raw[i]);
  }
}

// One key as the keyboard BIOS gives it: scan code and character code.
// Pending console bytes come first, each with scan code 0.
void bios_key(unsigned* scan, unsigned* chr) {
  if (g_pending.count > 0) {
    *scan = 0;
    *chr = static_cast<unsigned>(pop_byte());
    return;
  }
  TermKey k = take_key();
  if (k.kind == TERMKEY_SPECIAL) {
    *scan = k.key_byte;
    *chr = 0;
    return;
  }
  for (int i = 1; i < k.text_len; ++i) push_byte(k.text[i]);
  *scan = 0;
  *chr = k.text[0];
}

int combine(unsigned lead, unsigned second) {
  return static_cast<int16_t>(static_cast<uint16_t>(lead * 0x100 + second));
}

}  // namespace

void kbd_drop_pending() {
  g_pending.head = 0;
  g_pending.count = 0;
}

int kbd_read_byte() {
  while (g_pending.count == 0) push_key_bytes(take_key());
  return pop_byte();
}

int kbd_getkey() {
  int b = kbd_read_byte();
  if (b == KEYBYTE_PREFIX && keys_taken()) return -kbd_read_byte();
  if (sjis_lead_byte(static_cast<unsigned char>(b)))
    return combine(static_cast<unsigned>(b), static_cast<unsigned>(kbd_read_byte()));
  return b;
}

int kbd_getkey_bios() {
  unsigned scan, chr;
  bios_key(&scan, &chr);
  if (chr == 0 && scan != KEYBYTE_SCAN_CTRL_AT) return -static_cast<int>(scan);
  if (sjis_lead_byte(static_cast<unsigned char>(chr))) {
    unsigned scan2, second;
    bios_key(&scan2, &second);
    return combine(chr, second);
  }
  return static_cast<int>(chr);
}

void kbd_clear() {
  kbd_drop_pending();
  TermKey k;
  while (kbd_source_next(&k, 0)) {
  }
}

int kbd_shift_held() { return g_pending.shift; }

int kbd_ctrl_held() { return g_pending.ctrl; }
