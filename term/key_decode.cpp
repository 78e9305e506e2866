#include "term/key_decode.h"

#include <cstring>
#include <string>

#include "host/charset.h"
#include "host/sjis_lead.h"
#include "term/key_bytes.h"

namespace {

// The terminal keys that stand for a PC-9801 key, before modifiers.
enum Base : int {
  B_NONE,
  B_UP,
  B_DOWN,
  B_RIGHT,
  B_LEFT,
  B_INS,
  B_DEL,
  B_PGDN,
  B_PGUP,
  B_HOME,
  B_END,
  B_F1,  // B_F1 + n - 1 for Fn, n 1 to 12
};

// Final bytes of "ESC [ ... x" and "ESC O ... x".
struct LetterKey {
  unsigned char final;
  Base base;
};
constexpr LetterKey kLetters[] = {
    {'A', B_UP},  {'B', B_DOWN}, {'C', B_RIGHT},        {'D', B_LEFT},         {'H', B_HOME},
    {'F', B_END}, {'P', B_F1},   {'Q', Base(B_F1 + 1)}, {'R', Base(B_F1 + 2)}, {'S', Base(B_F1 + 3)},
};

// rxvt: "ESC [ a" to "ESC [ d" are Shift+arrows, "ESC O a" to "d" Ctrl+arrows.
constexpr Base kRxvtArrows[4] = {B_UP, B_DOWN, B_RIGHT, B_LEFT};

// The number of "ESC [ n ~".
struct NumberKey {
  int number;
  Base base;
};
constexpr NumberKey kNumbers[] = {
    {1, B_HOME},
    {2, B_INS},
    {3, B_DEL},
    {4, B_END},
    {5, B_PGUP},
    {6, B_PGDN},
    {7, B_HOME},
    {8, B_END},
    {11, B_F1},
    {12, Base(B_F1 + 1)},
    {13, Base(B_F1 + 2)},
    {14, Base(B_F1 + 3)},
    {15, Base(B_F1 + 4)},
    {17, Base(B_F1 + 5)},
    {18, Base(B_F1 + 6)},
    {19, Base(B_F1 + 7)},
    {20, Base(B_F1 + 8)},
    {21, Base(B_F1 + 9)},
    {23, Base(B_F1 + 10)},
    {24, Base(B_F1 + 11)},
};

// The PC-9801 key bytes of the keys that are not function keys.
unsigned char plain_key_byte(Base b, int shift) {
  switch (b) {
    case B_UP: return KEYBYTE_UP;
    case B_DOWN: return KEYBYTE_DOWN;
    case B_RIGHT: return KEYBYTE_RIGHT;
    case B_LEFT: return KEYBYTE_LEFT;
    case B_INS: return KEYBYTE_INS;
    case B_DEL: return KEYBYTE_DEL;
    case B_PGDN: return KEYBYTE_ROLLUP;
    case B_PGUP: return KEYBYTE_ROLLDOWN;
    case B_HOME: return shift ? KEYBYTE_CLR : KEYBYTE_HOME;
    case B_END: return KEYBYTE_HELP;
    default: return 0;
  }
}

void set_raw(TermKey* k, const unsigned char* bytes, int used) {
  k->raw_len = used < static_cast<int>(sizeof k->raw) ? used : static_cast<int>(sizeof k->raw);
  std::memcpy(k->raw, bytes, static_cast<size_t>(k->raw_len));
}

KeyDecodeResult special(const unsigned char* bytes, int used, Base b, int shift, int ctrl, TermKey* out) {
  if (b == B_NONE) return {KEYDEC_SKIP, used};
  *out = TermKey{};
  out->kind = TERMKEY_SPECIAL;
  out->key_byte = b >= B_F1 ? keybyte_function(b - B_F1 + 1, shift, ctrl) : plain_key_byte(b, shift);
  out->shift = shift;
  out->ctrl = ctrl;
  set_raw(out, bytes, used);
  return {KEYDEC_KEY, used};
}

KeyDecodeResult text(const unsigned char* bytes, int used, const unsigned char* sjis, int n, TermKey* out) {
  *out = TermKey{};
  out->kind = TERMKEY_TEXT;
  std::memcpy(out->text, sjis, static_cast<size_t>(n));
  out->text_len = n;
  set_raw(out, bytes, used);
  return {KEYDEC_KEY, used};
}

Base letter_base(unsigned char final) {
  for (const LetterKey& k : kLetters)
    if (k.final == final) return k.base;
  return B_NONE;
}

Base number_base(int number) {
  for (const NumberKey& k : kNumbers)
    if (k.number == number) return k.base;
  return B_NONE;
}

// xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
void apply_modifier(int m, int* shift, int* ctrl) {
  if (m < 2) return;
  *shift = ((m - 1) & 1) != 0;
  *ctrl = ((m - 1) & 4) != 0;
}

// The parts of a control sequence after its introducer.
struct Sequence {
  int params[4];
  int count;  // parameters given (an empty one counts as 0)
  int odd;    // a private marker, sub-parameter, intermediate or overlong number
  unsigned char final;
  int length;  // bytes from the ESC to the final byte inclusive; 0 while unfinished
  int broken;  // a byte that cannot be inside a sequence stands at `length`
};

// Scan "ESC x params intermediates final" from bytes[2], as far as the bytes
// go.
Sequence scan(const unsigned char* bytes, int len) {
  Sequence s{};
  int value = -1;
  for (int i = 2; i < len; ++i) {
    unsigned char c = bytes[i];
    // rxvt ends its Shift forms with '$', otherwise an intermediate byte;
    // past the longest key it is that, as for a sequence read in pieces.
    bool rxvt_final = c == '$' && i < KEYDEC_MAX_SEQUENCE;
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 9999) s.odd = 1, value = 9999;
    } else if (c == ';') {
      if (s.count < 4) s.params[s.count] = value < 0 ? 0 : value;
      ++s.count;
      value = -1;
    } else if (c >= 0x3A && c <= 0x3F) {
      s.odd = 1;  // ':' '<' '=' '>' '?'
    } else if (c >= 0x20 && c <= 0x2F && !rxvt_final) {
      s.odd = 1;
    } else if ((c >= 0x40 && c <= 0x7E) || rxvt_final) {
      if (value >= 0) {
        if (s.count < 4) s.params[s.count] = value;
        ++s.count;
      }
      s.final = c;
      s.length = i + 1;
      // Too long for a key: thrown away whole.
      if (s.length > KEYDEC_MAX_SEQUENCE) s.odd = 1;
      return s;
    } else {
      s.broken = 1;
      s.length = i;
      return s;
    }
  }
  return s;
}

int param(const Sequence& s, int i, int absent) { return i < s.count && i < 4 ? s.params[i] : absent; }

// Wait for more bytes, or drop what there is when none are coming.
KeyDecodeResult wait_or_drop(int len, int no_more) {
  return no_more ? KeyDecodeResult{KEYDEC_SKIP, len} : KeyDecodeResult{KEYDEC_MORE, 0};
}

// True when a scanned sequence yields no key: broken or odd bytes are
// skipped, an unfinished one waits for more (or is dropped when no more
// bytes come).  One that has grown past the longest key is thrown away as it
// comes: the decoder's state then says that the next bytes continue it.
bool sequence_unusable(const Sequence& s, int len, int no_more, KeyDecoder* d, KeyDecodeResult* result) {
  if (s.broken || (s.length != 0 && s.odd)) {
    *result = {KEYDEC_SKIP, s.length};
    return true;
  }
  if (s.length != 0) return false;
  if (len >= KEYDEC_MAX_SEQUENCE) {
    d->open = KEYOPEN_CSI;
    *result = {KEYDEC_SKIP, len};
  } else {
    *result = wait_or_drop(len, no_more);
  }
  return true;
}

// An X10 mouse report: "ESC [ M" and three bytes of button and position.
constexpr int MOUSE_X10_LENGTH = 6;

KeyDecodeResult decode_csi(KeyDecoder* d, const unsigned char* bytes, int len, int no_more, TermKey* out) {
  if (len >= 3 && bytes[2] == 'M') {
    if (len < MOUSE_X10_LENGTH) return wait_or_drop(len, no_more);
    return {KEYDEC_SKIP, MOUSE_X10_LENGTH};
  }
  // Linux console: "ESC [ [ A" to "ESC [ [ E" are F1 to F5.
  if (len >= 3 && bytes[2] == '[') {
    if (len < 4) return wait_or_drop(len, no_more);
    if (bytes[3] >= 'A' && bytes[3] <= 'E') return special(bytes, 4, Base(B_F1 + bytes[3] - 'A'), 0, 0, out);
    return {KEYDEC_SKIP, 4};
  }
  Sequence s = scan(bytes, len);
  KeyDecodeResult undecided;
  if (sequence_unusable(s, len, no_more, d, &undecided)) return undecided;
  int shift = 0, ctrl = 0;
  if (s.final == '~' || s.final == '$' || s.final == '^' || s.final == '@') {
    if (s.final == '~') apply_modifier(param(s, 1, 1), &shift, &ctrl);
    if (s.final == '$' || s.final == '@') shift = 1;  // rxvt
    if (s.final == '^' || s.final == '@') ctrl = 1;
    return special(bytes, s.length, number_base(param(s, 0, 0)), shift, ctrl, out);
  }
  if (s.final >= 'a' && s.final <= 'd') return special(bytes, s.length, kRxvtArrows[s.final - 'a'], 1, 0, out);
  apply_modifier(param(s, 1, 1), &shift, &ctrl);
  return special(bytes, s.length, letter_base(s.final), shift, ctrl, out);
}

KeyDecodeResult decode_ss3(KeyDecoder* d, const unsigned char* bytes, int len, int no_more, TermKey* out) {
  Sequence s = scan(bytes, len);
  KeyDecodeResult undecided;
  if (sequence_unusable(s, len, no_more, d, &undecided)) return undecided;
  if (s.final == 'M') {  // keypad Enter
    const unsigned char cr = 13;
    return text(bytes, s.length, &cr, 1, out);
  }
  int shift = 0, ctrl = 0;
  if (s.final >= 'a' && s.final <= 'd') return special(bytes, s.length, kRxvtArrows[s.final - 'a'], 0, 1, out);
  // "ESC O 2 P" (older xterm) and "ESC O 1 ; 2 P" both carry the modifier last.
  if (s.count > 0) apply_modifier(param(s, s.count - 1, 1), &shift, &ctrl);
  return special(bytes, s.length, letter_base(s.final), shift, ctrl, out);
}

KeyDecodeResult decode_utf8(const unsigned char* bytes, int len, int no_more, TermKey* out) {
  const int need = utf8_sequence_length(bytes[0]);
  if (need < 2) return {KEYDEC_SKIP, 1};
  for (int i = 1; i < need; ++i) {
    if (i >= len) return wait_or_drop(len, no_more);
    if ((bytes[i] & 0xC0) != 0x80) return {KEYDEC_SKIP, i};
  }
  std::string sjis;
  if (!utf8_to_sjis(reinterpret_cast<const char*>(bytes), static_cast<size_t>(need), &sjis)) {
    // A character, but none that Shift-JIS can hold.
    *out = TermKey{};
    out->kind = TERMKEY_UNMAPPED;
    set_raw(out, bytes, need);
    return {KEYDEC_KEY, need};
  }
  const auto* s = reinterpret_cast<const unsigned char*>(sjis.data());
  // Only whole characters: one byte that is no lead byte, or a lead byte
  // with its second byte.
  if (sjis.size() == 1 && !sjis_lead_byte(s[0])) return text(bytes, need, s, 1, out);
  if (sjis.size() == 2 && sjis_lead_byte(s[0])) return text(bytes, need, s, 2, out);
  return {KEYDEC_SKIP, need};
}

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char BEL = 0x07;

// The rest of an open control sequence: parameter and intermediate bytes up
// to the final byte.  A byte that cannot be inside one ends it unused.
KeyDecodeResult continue_csi(KeyDecoder* d, const unsigned char* bytes, int len) {
  for (int i = 0; i < len; ++i) {
    unsigned char c = bytes[i];
    if (c >= 0x20 && c <= 0x3F) continue;
    d->open = KEYOPEN_NONE;
    return {KEYDEC_SKIP, c >= 0x40 && c <= 0x7E ? i + 1 : i};
  }
  return {KEYDEC_SKIP, len};
}

// The rest of an open string, up to BEL or ST (ESC \) inclusive.  An ESC
// followed by anything else ends the string and begins a sequence of its own.
KeyDecodeResult continue_string(KeyDecoder* d, const unsigned char* bytes, int len, int no_more) {
  for (int i = 0; i < len; ++i) {
    if (bytes[i] == BEL) {
      d->open = KEYOPEN_NONE;
      return {KEYDEC_SKIP, i + 1};
    }
    if (bytes[i] != ESC) continue;
    if (i + 1 == len) {
      if (i > 0) return {KEYDEC_SKIP, i};  // the ESC waits for its next byte
      if (!no_more) return {KEYDEC_MORE, 0};
      d->open = KEYOPEN_NONE;
      return {KEYDEC_SKIP, 1};
    }
    d->open = KEYOPEN_NONE;
    return {KEYDEC_SKIP, bytes[i + 1] == '\\' ? i + 2 : i};
  }
  return {KEYDEC_SKIP, len};
}

// The introducers of the strings: OSC "ESC ]", DCS "ESC P", SOS "ESC X",
// PM "ESC ^", APC "ESC _".
bool string_introducer(unsigned char c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; }

KeyDecodeResult decode_fresh(KeyDecoder* d, const unsigned char* bytes, int len, int no_more, TermKey* out);

// ESC and the key after it in one burst: Alt+key, which is no key at all.
// The key after it is consumed whole (a character, a control byte, or a
// sequence such as the "ESC [ A" of Alt+Up sent as ESC ESC [ A).
KeyDecodeResult decode_alt(KeyDecoder* d, const unsigned char* bytes, int len, int no_more) {
  TermKey ignored;
  KeyDecodeResult r;
  if (bytes[1] == ESC) {
    if (len == 2) return wait_or_drop(len, no_more);
    // Why only these: "ESC ESC x" must not nest Alt forms without end.
    if (bytes[2] != '[' && bytes[2] != 'O') return {KEYDEC_SKIP, 2};
  }
  r = decode_fresh(d, bytes + 1, len - 1, no_more, &ignored);
  if (r.status == KEYDEC_MORE) return r;
  return {KEYDEC_SKIP, 1 + r.used};
}

KeyDecodeResult decode_escape(KeyDecoder* d, const unsigned char* bytes, int len, int no_more, TermKey* out) {
  if (len == 1) {
    if (!no_more) return {KEYDEC_MORE, 0};
    return text(bytes, 1, &ESC, 1, out);
  }
  unsigned char c = bytes[1];
  if (c == '[') return decode_csi(d, bytes, len, no_more, out);
  if (c == 'O') {
    if (len == 2) return wait_or_drop(len, no_more);  // Alt+O when nothing follows
    return decode_ss3(d, bytes, len, no_more, out);
  }
  if (string_introducer(c)) {
    // Why the wait: "ESC P" alone is Alt+P; a string's bytes follow at once.
    if (len == 2) return wait_or_drop(len, no_more);
    d->open = KEYOPEN_STRING;
    KeyDecodeResult r = continue_string(d, bytes + 2, len - 2, no_more);
    return {KEYDEC_SKIP, 2 + (r.status == KEYDEC_MORE ? 0 : r.used)};
  }
  return decode_alt(d, bytes, len, no_more);
}

KeyDecodeResult decode_fresh(KeyDecoder* d, const unsigned char* bytes, int len, int no_more, TermKey* out) {
  unsigned char b = bytes[0];
  if (b == ESC) return decode_escape(d, bytes, len, no_more, out);
  if (b == 0x7F) {
    const unsigned char bs = 0x08;
    return text(bytes, 1, &bs, 1, out);
  }
  if (b < 0x80) return text(bytes, 1, &b, 1, out);
  return decode_utf8(bytes, len, no_more, out);
}

}  // namespace

KeyDecodeResult key_decode(KeyDecoder* d, const unsigned char* bytes, int len, int no_more, TermKey* out) {
  if (len <= 0) return {KEYDEC_MORE, 0};
  if (d->open != KEYOPEN_NONE) {
    KeyDecodeResult r = d->open == KEYOPEN_CSI ? continue_csi(d, bytes, len) : continue_string(d, bytes, len, no_more);
    if (r.status == KEYDEC_MORE || r.used > 0) return r;
    // The open sequence ended before the first byte, which begins anew.
  }
  return decode_fresh(d, bytes, len, no_more, out);
}

void key_decode_pause(KeyDecoder* d) { d->open = KEYOPEN_NONE; }
