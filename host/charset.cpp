#include "host/charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

bool is_lead(unsigned char b) { return (b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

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
  size_t n = is_lead(static_cast<unsigned char>(lead)) ? 2 : 1;
  iconv_t cd = sjis_utf8_converter();
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* ip = in;
  size_t il = n;
  char buf[16];
  char* op = buf;
  size_t ol = sizeof buf;
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return {};
  return std::string(buf, sizeof buf - ol);
}

namespace {

// The UTF-8 form of one Shift-JIS character; length 0 when CP932 has none.
struct Utf8Form {
  uint8_t length;
  char bytes[7];
};

// Row 0 holds the single bytes, row L the pairs with lead byte L; each row
// has 256 entries and is made on first use.
Utf8Form* g_rows[256];

const Utf8Form* row_for(unsigned lead) {
  Utf8Form*& row = g_rows[lead];
  if (row) return row;
  row = new Utf8Form[256]();
  for (unsigned b = 0; b < 256; ++b) {
    if (lead == 0 && (b < 0x80 || is_lead(static_cast<unsigned char>(b)))) continue;
    std::string u = lead == 0 ? sjis_char_to_utf8(b, 0) : sjis_char_to_utf8(lead, b);
    // Why the limit: a CP932 character is one code point, at most 4 bytes.
    if (u.size() <= sizeof row[b].bytes) {
      row[b].length = static_cast<uint8_t>(u.size());
      std::memcpy(row[b].bytes, u.data(), u.size());
    }
  }
  return row;
}

// Number of bytes below 80h from s on (at most n).
size_t ascii_run(const char* s, size_t n) {
  size_t i = 0;
  while (i + 8 <= n) {
    uint64_t w;
    std::memcpy(&w, s + i, 8);
    if (w & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace

size_t sjis_to_utf8_into(const char* s, size_t n, char* out, bool hold_lead, size_t* used) {
  static_assert(sizeof(Utf8Form::bytes) == SJIS_UTF8_GROWTH, "room per input byte");
  // Why the room: a character gives at most sizeof Utf8Form::bytes bytes per
  // input byte, and each form is copied whole (only its length counts).
  char* o = out;
  size_t i = 0;
  while (i < n) {
    size_t run = ascii_run(s + i, n - i);
    if (run > 0) {
      std::memcpy(o, s + i, run);
      o += run;
      i += run;
      continue;
    }
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (is_lead(b) && i + 1 == n && hold_lead) break;
    if (is_lead(b) && i + 1 < n) {
      const Utf8Form* row = g_rows[b];
      const Utf8Form& f = (row ? row : row_for(b))[static_cast<unsigned char>(s[i + 1])];
      if (f.length > 0) {
        std::memcpy(o, f.bytes, sizeof f.bytes);
        o += f.length;
      } else {
        *o++ = '?';
        *o++ = '?';
      }
      i += 2;
      continue;
    }
    const Utf8Form* f = is_lead(b) ? nullptr : &row_for(0)[b];
    if (f && f->length > 0) {
      std::memcpy(o, f->bytes, sizeof f->bytes);
      o += f->length;
    } else {
      *o++ = '?';
    }
    ++i;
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

bool sjis_to_locale(const char* s, size_t n, std::string* out) {
  if (host_locale_is_sjis()) {
    out->assign(s, n);
    return true;
  }
  const char* cs = nl_langinfo(CODESET);
  if (!cs || strcasecmp(cs, "ANSI_X3.4-1968") == 0) cs = "UTF-8";
  return convert(cs, "CP932", s, n, out);
}

bool locale_to_sjis(const char* s, size_t n, std::string* out) {
  if (host_locale_is_sjis()) {
    out->assign(s, n);
    return true;
  }
  const char* cs = nl_langinfo(CODESET);
  if (!cs || strcasecmp(cs, "ANSI_X3.4-1968") == 0) cs = "UTF-8";
  return convert("CP932", cs, s, n, out);
}
