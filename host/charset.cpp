#include "host/charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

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

// The UTF-8 form of one Shift-JIS character in four bytes: the form's bytes
// in memory order, then its length in the top byte.  A CP932 character is
// one code point of the Basic Multilingual Plane, so its form fits in three
// bytes; a character CP932 has no form for holds "?" per input byte.  Why:
// then a character is one 4-byte load, one 4-byte store and a length add.
using Utf8Form = uint32_t;
// A form longer than three bytes (which iconv does not give for CP932) is
// kept as this marker and converted again each time it comes by.
constexpr Utf8Form LONG_FORM = 0;

Utf8Form pack_form(const std::string& u, size_t input_bytes) {
  if (u.empty()) return pack_form(std::string(input_bytes, '?'), input_bytes);
  if (u.size() > 3) return LONG_FORM;
  Utf8Form f = static_cast<Utf8Form>(u.size()) << 24;
  for (size_t k = 0; k < u.size(); ++k) f |= static_cast<Utf8Form>(static_cast<unsigned char>(u[k])) << (8 * k);
  return f;
}

// Row 0 holds the single bytes, row L the pairs with lead byte L; each row
// has 256 entries and is made whole from iconv the first time it is needed.
Utf8Form* g_rows[256];

__attribute__((noinline)) const Utf8Form* make_row(unsigned lead) {
  Utf8Form* row = new Utf8Form[256];
  for (unsigned b = 0; b < 256; ++b) {
    if (lead != 0) {
      row[b] = pack_form(sjis_char_to_utf8(lead, b), 2);
    } else if (b < 0x80) {
      row[b] = pack_form(std::string(1, static_cast<char>(b)), 1);
    } else {
      // A lead byte that stands alone (nothing follows it) is one "?".
      row[b] = sjis_lead_byte(static_cast<unsigned char>(b)) ? pack_form("?", 1) : pack_form(sjis_char_to_utf8(b, 0), 1);
    }
  }
  g_rows[lead] = row;
  return row;
}

inline const Utf8Form* row_for(unsigned lead) {
  const Utf8Form* row = g_rows[lead];
  return __builtin_expect(row != nullptr, 1) ? row : make_row(lead);
}

// Write the form of a character longer than three bytes; returns its length.
__attribute__((noinline)) size_t put_long_form(const char* s, size_t input_bytes, char* o) {
  std::string u = input_bytes == 2 ? sjis_char_to_utf8(static_cast<unsigned char>(s[0]), static_cast<unsigned char>(s[1]))
                                   : sjis_char_to_utf8(static_cast<unsigned char>(s[0]), 0);
  std::memcpy(o, u.data(), u.size());
  return u.size();
}

// Write the form of the character at s (its input_bytes bytes) at o; returns
// the bytes written.  Writes four bytes whatever the length.
inline size_t put_form(Utf8Form f, const char* s, size_t input_bytes, char* o) {
  if (__builtin_expect(f == LONG_FORM, 0)) return put_long_form(s, input_bytes, o);
  std::memcpy(o, &f, sizeof f);
  return f >> 24;
}

// Convert the character that starts at s[i] (a byte of 80h or more, or any
// byte when fewer than eight are left); returns the input bytes it took, or 0
// for a lead byte that ends the input and is to be held back.
inline size_t put_char(const char* s, size_t i, size_t n, bool hold_lead, char** o) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  if (sjis_lead_byte(b) && i + 1 < n) {
    *o += put_form(row_for(b)[static_cast<unsigned char>(s[i + 1])], s + i, 2, *o);
    return 2;
  }
  if (sjis_lead_byte(b) && hold_lead) return 0;
  *o += put_form(row_for(0)[b], s + i, 1, *o);
  return 1;
}

constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;

}  // namespace

size_t sjis_to_utf8_into(const char* s, size_t n, char* out, bool hold_lead, size_t* used) {
  // Why the room suffices: every character gives at most three bytes per
  // input byte plus one spare byte of its 4-byte store, and an 8-byte store
  // of ASCII is made only where eight input bytes remain.
  char* o = out;
  size_t i = 0;
  while (i + 8 <= n) {
    uint64_t w;
    std::memcpy(&w, s + i, 8);
    std::memcpy(o, &w, 8);  // the ASCII bytes before the first high byte stand as they are
    const uint64_t high = w & HIGH_BITS;
    if (high == 0) {
      i += 8;
      o += 8;
      continue;
    }
    const size_t ascii = static_cast<size_t>(__builtin_ctzll(high)) / 8;
    i += ascii;
    o += ascii;
    // Then the characters up to the next ASCII byte, one after the other.
    // put_char gives 0 only for a held lead byte that ends the input; the
    // tail loop stops there.
    size_t took;
    do {
      took = put_char(s, i, n, hold_lead, &o);
      i += took;
    } while (took != 0 && i < n && static_cast<unsigned char>(s[i]) >= 0x80);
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
    size_t took = put_char(s, i, n, hold_lead, &o);
    if (took == 0) break;
    i += took;
  }
  if (used) *used = i;
  return static_cast<size_t>(o - out);
}

void sjis_append_utf8(const char* s, size_t n, std::string* out) {
  const size_t base = out->size();
  out->resize(base + n * SJIS_UTF8_GROWTH);
  out->resize(base + sjis_to_utf8_into(s, n, out->data() + base));
}

std::string sjis_to_utf8(const char* s, size_t n) {
  std::string out;
  out.reserve(n + n / 2);
  sjis_append_utf8(s, n, &out);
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

// The code point of a UTF-8 form of at most three bytes (a CP932 character's).
uint32_t code_point_of(const char* u, size_t n) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(u);
  if (n == 1) return b[0];
  if (n == 2) return (b[0] & 0x1Fu) << 6 | (b[1] & 0x3Fu);
  return (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu);
}

}  // namespace

const uint16_t* sjis_forms() { return sjis_form_table(); }

int sjis_of_code_point(uint32_t cp, unsigned char out[2]) {
  if (cp < 0x80) {
    out[0] = static_cast<unsigned char>(cp);
    return 1;
  }
  if (cp >= 0x10000) return 0;
  const uint16_t f = sjis_form_table()[cp];
  if (f == 0) return 0;
  if (f < 0x100) {
    out[0] = static_cast<unsigned char>(f);
    return 1;
  }
  out[0] = static_cast<unsigned char>(f >> 8);
  out[1] = static_cast<unsigned char>(f & 0xFF);
  return 2;
}

namespace {

// sjis_exact_run character by character, for the table below.
size_t exact_run_by_character(const char* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const bool pair = sjis_lead_byte(b);
    if (pair && i + 1 >= n) return i;
    const size_t len = pair ? 2 : 1;
    const Utf8Form f = row_for(pair ? b : 0)[static_cast<unsigned char>(pair ? s[i + 1] : s[i])];
    std::string u;
    const char* form;
    size_t form_n;
    char packed[4];
    if (f == LONG_FORM) {
      u = pair ? sjis_char_to_utf8(b, static_cast<unsigned char>(s[i + 1])) : sjis_char_to_utf8(b, 0);
      form = u.data();
      form_n = u.size();
    } else {
      std::memcpy(packed, &f, sizeof f);
      form = packed;
      form_n = f >> 24;
    }
    // "?" for each byte is what a character without a mapping gives.
    if (form_n == len && std::memcmp(form, "??", len) == 0) return i;
    if (form_n > 3) return i;
    unsigned char back[2];
    const int back_n = sjis_of_code_point(code_point_of(form, form_n), back);
    if (back_n != static_cast<int>(len) || std::memcmp(back, s + i, len) != 0) return i;
    i += len;
  }
  return n;
}

// One entry per Shift-JIS code, 1 when its UTF-8 form comes back as the same
// bytes: a single byte b at b, a pair at lead * 256 + second (leads are 81h
// and up, so the two kinds never share an entry).  Filled once.
const uint8_t* exact_table() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(0x10000, 0);
    char c[2];
    for (unsigned b = 0; b < 0x100; ++b) {
      c[0] = static_cast<char>(b);
      if (!sjis_lead_byte(static_cast<unsigned char>(b))) {
        t[b] = exact_run_by_character(c, 1) == 1;
        continue;
      }
      for (unsigned second = 0; second < 0x100; ++second) {
        c[1] = static_cast<char>(second);
        t[b << 8 | second] = exact_run_by_character(c, 2) == 2;
      }
    }
    return t;
  }();
  return table.data();
}

}  // namespace

size_t sjis_exact_run(const char* s, size_t n) {
  const uint8_t* exact = exact_table();
  size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: they are always themselves.
    if (i + 8 <= n) {
      uint64_t eight;
      std::memcpy(&eight, s + i, 8);
      if ((eight & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
    } else if (!sjis_lead_byte(b)) {
      if (!exact[b]) return i;
      ++i;
    } else {
      if (i + 1 >= n || !exact[b << 8 | static_cast<unsigned char>(s[i + 1])]) return i;
      i += 2;
    }
  }
  return n;
}

void utf8_append(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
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
