#include "host/key_decode.h"

#include <cstring>
#include <string>

#include "host/charset.h"
#include "host/sjis_lead.h"

namespace {

// The terminal keys that stand for a PC-9801 key, before modifiers.
enum Base : int {
  B_NONE,
  B_UP, B_DOWN, B_RIGHT, B_LEFT,
  B_INS, B_DEL, B_PGDN, B_PGUP, B_HOME, B_END,
  B_F1,  // B_F1 + n - 1 for Fn, n 1 to 12
};

// Final bytes of "ESC [ ... x" and "ESC O ... x".
struct LetterKey {
  unsigned char final;
  Base base;
};
constexpr LetterKey kLetters[] = {
    {'A', B_UP},   {'B', B_DOWN},          {'C', B_RIGHT},         {'D', B_LEFT},
    {'H', B_HOME}, {'F', B_END},           {'P', B_F1},            {'Q', Base(B_F1 + 1)},
    {'R', Base(B_F1 + 2)},                 {'S', Base(B_F1 + 3)},
};

// rxvt: "ESC [ a" to "ESC [ d" are Shift+arrows, "ESC O a" to "d" Ctrl+arrows.
constexpr Base kRxvtArrows[4] = {B_UP, B_DOWN, B_RIGHT, B_LEFT};

// The number of "ESC [ n ~".
struct NumberKey {
  int number;
  Base base;
};
constexpr NumberKey kNumbers[] = {
    {1, B_HOME},  {2, B_INS},   {3, B_DEL},   {4, B_END},   {5, B_PGUP},  {6, B_PGDN},
    {7, B_HOME},  {8, B_END},   {11, B_F1},   {12, Base(B_F1 + 1)},       {13, Base(B_F1 + 2)},
    {14, Base(B_F1 + 3)},       {15, Base(B_F1 + 4)},       {17, Base(B_F1 + 5)},
    {18, Base(B_F1 + 6)},       {19, Base(B_F1 + 7)},       {20, Base(B_F1 + 8)},
    {21, Base(B_F1 + 9)},       {23, Base(B_F1 + 10)},      {24, Base(B_F1 + 11)},
};

// The PC-9801 key bytes of the keys that are not function keys.
unsigned char plain_key_byte(Base b, int shift) {
  switch (b) {
    case B_UP: return 0x3A;
    case B_DOWN: return 0x3D;
    case B_RIGHT: return 0x3C;
    case B_LEFT: return 0x3B;
    case B_INS: return 0x38;
    case B_DEL: return 0x39;
    case B_PGDN: return 0x36;  // ROLL UP
    case B_PGUP: return 0x37;  // ROLL DOWN
    case B_HOME: return shift ? 0xAE : 0x3E;  // SHIFT+HOME/CLR, HOME/CLR
    case B_END: return 0x3F;   // HELP
    default: return 0;
  }
}

// f1..f10 and vf1, vf2 (F11, F12) with their SHIFT and CTRL forms; CTRL wins
// when both are held.
unsigned char function_key_byte(int n, int shift, int ctrl) {
  if (n <= 10) return static_cast<unsigned char>((ctrl ? 0x92 : shift ? 0x82 : 0x62) + n - 1);
  return static_cast<unsigned char>((ctrl ? 0x9C : shift ? 0x8C : 0x6C) + n - 11);
}

void set_raw(TermKey* k, const unsigned char* bytes, int used) {
  k->raw_len = used < static_cast<int>(sizeof k->raw) ? used : static_cast<int>(sizeof k->raw);
  std::memcpy(k->raw, bytes, static_cast<size_t>(k->raw_len));
}

KeyDecodeResult special(const unsigned char* bytes, int used, Base b, int shift, int ctrl, TermKey* out) {
  if (b == B_NONE) return {KEYDEC_SKIP, used};
  *out = TermKey{};
  out->kind = TERMKEY_SPECIAL;
  out->key_byte = b >= B_F1 ? function_key_byte(b - B_F1 + 1, shift, ctrl) : plain_key_byte(b, shift);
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
  int count;       // parameters given (an empty one counts as 0)
  int odd;         // a private marker, sub-parameter, intermediate or overlong number
  unsigned char final;
  int length;      // bytes from the ESC to the final byte inclusive; 0 while unfinished
  int broken;      // a byte that cannot be inside a sequence stands at `length`
};

// Scan "ESC x params intermediates final" from bytes[2].
Sequence scan(const unsigned char* bytes, int len) {
  Sequence s{};
  int value = -1;
  for (int i = 2; i < len && i < KEYDEC_MAX_SEQUENCE; ++i) {
    unsigned char c = bytes[i];
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 9999) s.odd = 1, value = 9999;
    } else if (c == ';') {
      if (s.count < 4) s.params[s.count] = value < 0 ? 0 : value;
      ++s.count;
      value = -1;
    } else if (c >= 0x3A && c <= 0x3F) {
      s.odd = 1;  // ':' '<' '=' '>' '?'
    } else if (c >= 0x20 && c <= 0x2F && c != '$') {
      s.odd = 1;
    } else if ((c >= 0x40 && c <= 0x7E) || c == '$') {  // rxvt ends Shift forms with '$'
      if (value >= 0) {
        if (s.count < 4) s.params[s.count] = value;
        ++s.count;
      }
      s.final = c;
      s.length = i + 1;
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

// True when a scanned sequence yields no key: broken or odd bytes are
// skipped, an unfinished one waits for more (or is dropped at its limit or
// when no more bytes come).  *result then says which.
bool sequence_unusable(const Sequence& s, int len, int no_more, KeyDecodeResult* result) {
  if (s.broken || (s.length != 0 && s.odd)) {
    *result = {KEYDEC_SKIP, s.length};
    return true;
  }
  if (s.length != 0) return false;
  if (no_more || len >= KEYDEC_MAX_SEQUENCE) *result = {KEYDEC_SKIP, len < KEYDEC_MAX_SEQUENCE ? len : KEYDEC_MAX_SEQUENCE};
  else *result = {KEYDEC_MORE, 0};
  return true;
}

KeyDecodeResult decode_csi(const unsigned char* bytes, int len, int no_more, TermKey* out) {
  // Linux console: "ESC [ [ A" to "ESC [ [ E" are F1 to F5.
  if (len >= 3 && bytes[2] == '[') {
    if (len < 4) return no_more ? KeyDecodeResult{KEYDEC_SKIP, len} : KeyDecodeResult{KEYDEC_MORE, 0};
    if (bytes[3] >= 'A' && bytes[3] <= 'E') return special(bytes, 4, Base(B_F1 + bytes[3] - 'A'), 0, 0, out);
    return {KEYDEC_SKIP, 4};
  }
  Sequence s = scan(bytes, len);
  KeyDecodeResult undecided;
  if (sequence_unusable(s, len, no_more, &undecided)) return undecided;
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

KeyDecodeResult decode_ss3(const unsigned char* bytes, int len, int no_more, TermKey* out) {
  Sequence s = scan(bytes, len);
  KeyDecodeResult undecided;
  if (sequence_unusable(s, len, no_more, &undecided)) return undecided;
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
  unsigned char b = bytes[0];
  int need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  if (b < 0xC2 || b > 0xF4) return {KEYDEC_SKIP, 1};
  for (int i = 1; i < need; ++i) {
    if (i >= len) return no_more ? KeyDecodeResult{KEYDEC_SKIP, len} : KeyDecodeResult{KEYDEC_MORE, 0};
    if ((bytes[i] & 0xC0) != 0x80) return {KEYDEC_SKIP, i};
  }
  std::string sjis;
  if (!utf8_to_sjis(reinterpret_cast<const char*>(bytes), static_cast<size_t>(need), &sjis)) return {KEYDEC_SKIP, need};
  const auto* s = reinterpret_cast<const unsigned char*>(sjis.data());
  // Only whole characters: one byte that is no lead byte, or a lead byte
  // with its second byte.
  if (sjis.size() == 1 && !sjis_lead_byte(s[0])) return text(bytes, need, s, 1, out);
  if (sjis.size() == 2 && sjis_lead_byte(s[0])) return text(bytes, need, s, 2, out);
  return {KEYDEC_SKIP, need};
}

}  // namespace

KeyDecodeResult key_decode(const unsigned char* bytes, int len, int no_more, TermKey* out) {
  if (len <= 0) return {KEYDEC_MORE, 0};
  unsigned char b = bytes[0];
  if (b == 0x1B) {
    if (len == 1) {
      if (!no_more) return {KEYDEC_MORE, 0};
      return text(bytes, 1, &b, 1, out);
    }
    if (bytes[1] == '[') return decode_csi(bytes, len, no_more, out);
    if (bytes[1] == 'O') {
      if (len == 2 && !no_more) return {KEYDEC_MORE, 0};
      if (len > 2) return decode_ss3(bytes, len, no_more, out);
    }
    // ESC before anything else (a second ESC, an Alt+letter): the ESC key
    // alone; the next byte is a key of its own.
    return text(bytes, 1, &b, 1, out);
  }
  if (b == 0x7F) {
    const unsigned char bs = 0x08;
    return text(bytes, 1, &bs, 1, out);
  }
  if (b < 0x80) return text(bytes, 1, &b, 1, out);
  return decode_utf8(bytes, len, no_more, out);
}
