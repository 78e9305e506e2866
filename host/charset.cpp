#include "host/charset.h"

#include <iconv.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <langinfo.h>
#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "host/sjis_lead.h"

namespace {

// Run iconv over a whole buffer.  Returns false on any conversion error.
bool convert(const char* to, const char* from, const char* s, size_t n, std::string* out) {
  out->clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* in = const_cast<char*>(s);
  size_t in_left = n;
  bool ok = true;
  char chunk[1024];
  while (in_left > 0) {
    char* o = chunk;
    size_t o_left = sizeof chunk;
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out->append(chunk, sizeof chunk - o_left);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  return ok;
}

// One long-lived converter CP932 -> UTF-8 for the per-character path.
iconv_t sjis_utf8_converter() {
  static iconv_t cd = iconv_open("UTF-8", "CP932");
  return cd;
}

// Convert the n bytes of one character at in through cd into *out.  False
// when cd did not open or the character has no form in the other set.
bool convert_one(iconv_t cd, const char* in, size_t n, std::string* out) {
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char from[4];
  std::memcpy(from, in, n);
  char* ip = from;
  size_t il = n;
  char buf[16];
  char* op = buf;
  size_t ol = sizeof buf;
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return false;
  out->assign(buf, sizeof buf - ol);
  return true;
}

}  // namespace

bool host_locale_is_sjis() {
  const char* cs = nl_langinfo(CODESET);
  if (!cs) return false;
  static const char* const names[] = {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "MS932", "WINDOWS-31J", "IBM-943"};
  for (const char* name : names)
    if (strcasecmp(cs, name) == 0) return true;
  return false;
}

std::string sjis_char_to_utf8(unsigned lead, unsigned second) {
  char in[2] = {static_cast<char>(lead), static_cast<char>(second)};
  size_t n = sjis_lead_byte(static_cast<unsigned char>(lead)) ? 2 : 1;
  std::string out;
  return convert_one(sjis_utf8_converter(), in, n, &out) ? out : std::string();
}

namespace {

// The UTF-8 form of one Shift-JIS character from a byte of 80h or more in
// four bytes: the form's bytes in memory order, the form's length in bits
// 24 and 25, the character's length in Shift-JIS (1 or 2) in bits 26 and 27,
// and INEXACT when the form converts back to other bytes than the
// character's (or to none).  A CP932 character is one code point of the
// Basic Multilingual Plane, so its form fits in three bytes; a character
// CP932 has no form for holds "?" per input byte.  Why: then a character is
// one 4-byte load, one 4-byte store and two length adds, with no test of
// its kind, and whether a text comes back exactly is an OR of its entries.
using Utf8Form = uint32_t;
constexpr Utf8Form INEXACT = 0x80000000u;
constexpr unsigned FORM_LENGTH_SHIFT = 24;
constexpr unsigned INPUT_LENGTH_SHIFT = 26;
// An entry not made yet, and the entry of a form longer than three bytes
// (which iconv does not give for CP932), which is converted again each time
// it comes by.
constexpr Utf8Form NO_ENTRY = 0;

inline size_t form_length(Utf8Form f) { return (f >> FORM_LENGTH_SHIFT) & 3u; }
inline size_t input_length(Utf8Form f) { return (f >> INPUT_LENGTH_SHIFT) & 3u; }

// One long-lived converter UTF-8 -> CP932, for the test of each form.
iconv_t utf8_sjis_converter() {
  static iconv_t cd = iconv_open("CP932", "UTF-8");
  return cd;
}

// The entry of the character in (input_bytes bytes) whose form iconv gives
// as u (empty: none).
Utf8Form make_form(const char* in, size_t input_bytes, const std::string& u) {
  const Utf8Form input = static_cast<Utf8Form>(input_bytes) << INPUT_LENGTH_SHIFT;
  if (u.empty()) {
    Utf8Form f = INEXACT | input | static_cast<Utf8Form>(input_bytes) << FORM_LENGTH_SHIFT;
    for (size_t k = 0; k < input_bytes; ++k) f |= static_cast<Utf8Form>('?') << (8 * k);
    return f;
  }
  if (u.size() > 3) return NO_ENTRY;
  std::string back;
  const bool exact = convert_one(utf8_sjis_converter(), u.data(), u.size(), &back) && back.size() == input_bytes &&
                     std::memcmp(back.data(), in, input_bytes) == 0;
  Utf8Form f = input | static_cast<Utf8Form>(u.size()) << FORM_LENGTH_SHIFT;
  if (!exact) f |= INEXACT;
  for (size_t k = 0; k < u.size(); ++k) f |= static_cast<Utf8Form>(static_cast<unsigned char>(u[k])) << (8 * k);
  return f;
}

// The entries of every byte b from 80h up and the byte after it, at
// (b - 80h) * 256 + the byte after: for a lead byte the pair, for any other
// byte its single-byte form, the same whatever follows.  Row b is made whole
// from iconv the first time a character from b comes by.
Utf8Form g_forms[128 * 256];
bool g_made[128];

__attribute__((noinline)) void make_row(unsigned b) {
  Utf8Form* row = g_forms + (b - 0x80) * 256;
  if (sjis_lead_byte(static_cast<unsigned char>(b))) {
    for (unsigned second = 0; second < 256; ++second) {
      const char in[2] = {static_cast<char>(b), static_cast<char>(second)};
      row[second] = make_form(in, 2, sjis_char_to_utf8(b, second));
    }
  } else {
    const char in[1] = {static_cast<char>(b)};
    const Utf8Form f = make_form(in, 1, sjis_char_to_utf8(b, 0));
    for (unsigned next = 0; next < 256; ++next) row[next] = f;
  }
  g_made[b - 0x80] = true;
}

// The entry of the character at b (80h or more) and next, made when needed;
// NO_ENTRY for a form longer than three bytes.
inline Utf8Form form_of(unsigned b, unsigned next) {
  const Utf8Form f = g_forms[(b - 0x80) << 8 | next];
  if (__builtin_expect(f != NO_ENTRY, 1)) return f;
  if (g_made[b - 0x80]) return NO_ENTRY;
  make_row(b);
  return g_forms[(b - 0x80) << 8 | next];
}

// A lead byte that stands alone (nothing follows it) is one "?".
constexpr Utf8Form LONE_LEAD = INEXACT | 1u << INPUT_LENGTH_SHIFT | 1u << FORM_LENGTH_SHIFT | '?';

// Write the form of a character longer than three bytes; returns its length.
__attribute__((noinline)) size_t put_long_form(const unsigned char* s, size_t input_bytes, char* o) {
  std::string u = sjis_char_to_utf8(s[0], input_bytes == 2 ? s[1] : 0);
  std::memcpy(o, u.data(), u.size());
  return u.size();
}

// Write the character whose entry at s is f (its form, or NO_ENTRY for a
// long form) at *o; returns the input bytes it took.
inline size_t put_form(Utf8Form f, const unsigned char* s, char** o) {
  if (__builtin_expect(f == NO_ENTRY, 0)) {
    const size_t len = sjis_lead_byte(s[0]) ? 2 : 1;
    *o += put_long_form(s, len, *o);
    return len;
  }
  std::memcpy(*o, &f, sizeof f);
  *o += form_length(f);
  return input_length(f);
}

constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;

// Bit k set where p[k] is 80h or more, for k below 64.
inline uint64_t high_bytes_of_64(const unsigned char* p) {
#if defined(__SSE2__)
  uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    mask |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v))) << (16 * k);
  }
  return mask;
#else
  // The top bit of each byte of a word gathered into one byte by a multiply.
  uint64_t mask = 0;
  for (int k = 0; k < 8; ++k) {
    uint64_t w;
    std::memcpy(&w, p + 8 * k, 8);
    mask |= (((w & HIGH_BITS) * 0x0002040810204081ull) >> 56) << (8 * k);
  }
  return mask;
#endif
}

// What one pass gives: the output bytes, the input bytes taken, and the OR
// of the entries of the characters converted (INEXACT set when one of them
// does not come back exactly).
struct Pass {
  size_t written;
  size_t taken;
  Utf8Form seen;
};

// Convert from s[*i], a byte of 80h or more, the characters up to the next
// byte below 80h or the end.  Returns false, with *i on it, at a lead byte
// that ends the input when hold_lead asks to keep it back.
inline bool put_high_run(const unsigned char* s, size_t n, size_t* i, char** o, Utf8Form* seen, bool hold_lead) {
  size_t k = *i;
  char* w = *o;
  Utf8Form acc = 0;
  // Every character but one in the last byte has a byte after it.  Why the
  // kind of byte is a branch: the next character's place is then guessed
  // and its entry loaded at once, instead of waiting for this one's entry.
  while (k + 1 < n) {
    const unsigned b = s[k];
    Utf8Form f;
    if (sjis_lead_byte(static_cast<unsigned char>(b))) {
      f = g_forms[(b - 0x80u) << 8 | s[k + 1]];
      k += 2;
    } else {
      f = g_forms[(b - 0x80u) << 8];
      k += 1;
    }
    if (__builtin_expect(f == NO_ENTRY, 0)) {
      k -= sjis_lead_byte(static_cast<unsigned char>(b)) ? 2 : 1;
      f = form_of(s[k], s[k + 1]);
      acc |= f == NO_ENTRY ? INEXACT : f;
      k += put_form(f, s + k, &w);
    } else {
      acc |= f;
      std::memcpy(w, &f, sizeof f);
      w += form_length(f);
    }
    if (k + 1 >= n || s[k] < 0x80) break;
  }
  bool whole = true;
  if (k + 1 == n && s[k] >= 0x80) {
    if (!sjis_lead_byte(s[k])) {
      const Utf8Form f = form_of(s[k], 0);
      acc |= f == NO_ENTRY ? INEXACT : f;
      k += put_form(f, s + k, &w);
    } else if (hold_lead) {
      whole = false;
    } else {
      acc |= LONE_LEAD;
      k += put_form(LONE_LEAD, s + k, &w);
    }
  }
  *i = k;
  *o = w;
  *seen |= acc;
  return whole;
}

// The conversion behind every entry point.  Why the room (n *
// SJIS_UTF8_GROWTH) suffices: every character gives at most three bytes per
// input byte plus one spare byte of its 4-byte store, and a 64- or 8-byte
// store of ASCII is made only where that many input bytes remain (64 bytes
// at o and at most 3 * i before it: within 7 * n where i + 64 <= n).
Pass convert_sjis(const char* text, size_t n, char* out, bool hold_lead) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  char* o = out;
  size_t i = 0;
  Utf8Form seen = 0;
  // Where 64 bytes remain: the ASCII bytes before the next byte of 80h or
  // more are found at once, stored 64 at a time as they stand (the bytes
  // after them are written over), and then the characters from there on up
  // to the next ASCII byte are converted.
  while (i + 64 <= n) {
    const uint64_t high = high_bytes_of_64(s + i);
    std::memcpy(o, s + i, 64);
    if (high == 0) {
      i += 64;
      o += 64;
      continue;
    }
    const size_t ascii = static_cast<size_t>(__builtin_ctzll(high));
    i += ascii;
    o += ascii;
    if (!put_high_run(s, n, &i, &o, &seen, hold_lead)) return Pass{static_cast<size_t>(o - out), i, seen};
  }
  while (i + 8 <= n) {
    uint64_t a;
    std::memcpy(&a, s + i, 8);
    std::memcpy(o, &a, 8);
    const uint64_t ha = a & HIGH_BITS;
    const size_t ascii = ha ? static_cast<size_t>(__builtin_ctzll(ha)) / 8 : 8;
    i += ascii;
    o += ascii;
    if (ha && !put_high_run(s, n, &i, &o, &seen, hold_lead)) return Pass{static_cast<size_t>(o - out), i, seen};
  }
  if (i < n && n >= 8) {
    // The last bytes, fewer than eight: when all are ASCII, they come as the
    // top of the input's last 8-byte group, moved down and stored at once.
    // Why the store fits: so far at most four output bytes per input byte.
    const size_t rest = n - i;
    uint64_t w;
    std::memcpy(&w, s + n - 8, 8);
    const uint64_t tail = w >> (8 * (8 - rest));
    if ((tail & HIGH_BITS) == 0) {
      std::memcpy(o, &tail, 8);
      o += rest;
      i = n;
    }
  }
  while (i < n) {
    if (s[i] < 0x80) {
      *o++ = static_cast<char>(s[i++]);
    } else if (!put_high_run(s, n, &i, &o, &seen, hold_lead)) {
      break;
    }
  }
  return Pass{static_cast<size_t>(o - out), i, seen};
}

}  // namespace

size_t sjis_to_utf8_into(const char* s, size_t n, char* out, bool hold_lead, size_t* used) {
  const Pass p = convert_sjis(s, n, out, hold_lead);
  if (used) *used = p.taken;
  return p.written;
}

size_t sjis_to_utf8_checked(const char* s, size_t n, char* out, size_t* exact) {
  const Pass p = convert_sjis(s, n, out, false);
  *exact = (p.seen & INEXACT) == 0 ? n : sjis_exact_run(s, n);
  return p.written;
}

std::string sjis_to_utf8(const char* s, size_t n) {
  std::string out(n * SJIS_UTF8_GROWTH, '\0');
  out.resize(sjis_to_utf8_into(s, n, out.data()));
  return out;
}

bool utf8_to_sjis(const char* s, size_t n, std::string* out) { return convert("CP932", "UTF-8", s, n, out); }

namespace {

// The locale's codeset for iconv; the plain "C" locale's ASCII counts as
// UTF-8, so names and texts beyond ASCII still convert.
const char* locale_codeset() {
  const char* cs = nl_langinfo(CODESET);
  return !cs || strcasecmp(cs, "ANSI_X3.4-1968") == 0 ? "UTF-8" : cs;
}

}  // namespace

bool sjis_to_locale(const char* s, size_t n, std::string* out) {
  if (host_locale_is_sjis()) {
    out->assign(s, n);
    return true;
  }
  return convert(locale_codeset(), "CP932", s, n, out);
}

bool locale_to_sjis(const char* s, size_t n, std::string* out) {
  if (host_locale_is_sjis()) {
    out->assign(s, n);
    return true;
  }
  return convert("CP932", locale_codeset(), s, n, out);
}

namespace {

// CP932 form of every code point of the Basic Multilingual Plane: 0 none,
// below 100h a single byte, else lead byte * 256 + second byte.  Why one
// table: an import converts every value of every row, and one iconv call
// per character would take most of its time.
const uint16_t* sjis_form_table() {
  static const uint16_t* table = [] {
    uint16_t* t = new uint16_t[0x10000]();
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return static_cast<const uint16_t*>(t);
    for (uint32_t cp = 0x80; cp < 0x10000; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      std::string in, sjis;
      utf8_append(cp, &in);
      if (!convert_one(cd, in.data(), in.size(), &sjis)) continue;
      if (sjis.size() == 1) t[cp] = static_cast<unsigned char>(sjis[0]);
      if (sjis.size() == 2)
        t[cp] = static_cast<uint16_t>(static_cast<unsigned char>(sjis[0]) << 8 | static_cast<unsigned char>(sjis[1]));
    }
    iconv_close(cd);
    return static_cast<const uint16_t*>(t);
  }();
  return table;
}

}  // namespace

namespace {

// The NEC forms: CP932's table, where a character it writes from FAh up
// (an IBM extension) has another code in the rows a PC-9801 knows, that
// code.  Why from iconv's reading of those rows: the pairs are the ones the
// conversion back gives the same character for, with no list of our own.
const uint16_t* nec_form_table() {
  static const uint16_t* table = [] {
    const uint16_t* cp932 = sjis_form_table();
    uint16_t* t = new uint16_t[0x10000];
    std::memcpy(t, cp932, 0x10000 * sizeof *t);
    for (unsigned lead : {0x87u, 0xEDu, 0xEEu}) {
      for (unsigned second = 0x40; second <= 0xFC; ++second) {
        const std::string u = sjis_char_to_utf8(lead, second);
        uint32_t cp = 0;
        if (u.empty() || utf8_decode(reinterpret_cast<const unsigned char*>(u.data()), u.size(), &cp) != u.size() ||
            cp >= 0x10000)
          continue;
        if (t[cp] >> 8 >= 0xFA) t[cp] = static_cast<uint16_t>(lead << 8 | second);
      }
    }
    return static_cast<const uint16_t*>(t);
  }();
  return table;
}

}  // namespace

const uint16_t* sjis_read_back() {
  static const uint16_t* table = [] {
    const uint16_t* forms = sjis_form_table();
    uint16_t* t = new uint16_t[0x10000]();
    for (uint32_t cp = 0; cp < 0x80; ++cp) t[cp] = static_cast<uint16_t>(cp);
    for (uint32_t cp = 0x80; cp < 0x10000; ++cp) {
      const uint16_t f = forms[cp];
      if (f == 0) continue;
      if (f < 0x80) {
        t[cp] = f;
        continue;
      }
      const char bytes[2] = {static_cast<char>(f < 0x100 ? f : f >> 8), static_cast<char>(f & 0xFF)};
      const std::string u = sjis_to_utf8(bytes, f < 0x100 ? 1 : 2);
      uint32_t back = 0;
      if (utf8_decode(reinterpret_cast<const unsigned char*>(u.data()), u.size(), &back) == u.size() && back < 0x10000)
        t[cp] = static_cast<uint16_t>(back);
    }
    return static_cast<const uint16_t*>(t);
  }();
  return table;
}

const uint16_t* sjis_forms(int forms) { return forms == SJIS_FORMS_NEC ? nec_form_table() : sjis_form_table(); }

int sjis_of_code_point(uint32_t cp, unsigned char out[2], int forms) {
  if (cp < 0x80) {
    out[0] = static_cast<unsigned char>(cp);
    return 1;
  }
  if (cp >= 0x10000) return 0;
  const uint16_t f = sjis_forms(forms)[cp];
  if (f == 0) return 0;
  if (f < 0x100) {
    out[0] = static_cast<unsigned char>(f);
    return 1;
  }
  out[0] = static_cast<unsigned char>(f >> 8);
  out[1] = static_cast<unsigned char>(f & 0xFF);
  return 2;
}

size_t sjis_exact_run(const char* text, size_t n) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: they are always themselves.
    if (i + 8 <= n) {
      uint64_t eight;
      std::memcpy(&eight, s + i, 8);
      if ((eight & HIGH_BITS) == 0) {
        i += 8;
        continue;
      }
    }
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    // A lead byte that ends the text does not come back.
    if (sjis_lead_byte(s[i]) && i + 1 >= n) return i;
    const Utf8Form f = form_of(s[i], i + 1 < n ? s[i + 1] : 0);
    if (f == NO_ENTRY || (f & INEXACT)) return i;
    i += input_length(f);
  }
  return n;
}

int utf8_encode(uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void utf8_append(uint32_t cp, std::string* out) {
  char bytes[4];
  out->append(bytes, static_cast<size_t>(utf8_encode(cp, bytes)));
}

std::string utf8_trim_blanks(const std::string& s) {
  static const char IDEOGRAPHIC[] = "\xE3\x80\x80";
  size_t a = 0, b = s.size();
  for (;;) {
    if (a < b && s[a] == ' ') {
      ++a;
    } else if (b - a >= 3 && s.compare(a, 3, IDEOGRAPHIC) == 0) {
      a += 3;
    } else {
      break;
    }
  }
  for (;;) {
    if (b > a && s[b - 1] == ' ') {
      --b;
    } else if (b - a >= 3 && s.compare(b - 3, 3, IDEOGRAPHIC) == 0) {
      b -= 3;
    } else {
      break;
    }
  }
  return s.substr(a, b - a);
}
