#include "host/charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <cerrno>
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

std::string sjis_to_utf8(const char* s, size_t n) {
  std::string out;
  out.reserve(n + n / 2);
  size_t i = 0;
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (is_lead(b) && i + 1 < n) {
      std::string u = sjis_char_to_utf8(b, static_cast<unsigned char>(s[i + 1]));
      if (!u.empty()) {
        out += u;
        i += 2;
        continue;
      }
      out += "??";
      i += 2;
      continue;
    }
    std::string u = is_lead(b) ? std::string() : sjis_char_to_utf8(b, 0);
    out += u.empty() ? std::string("?") : u;
    ++i;
  }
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
