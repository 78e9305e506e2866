#include "pelmo/cli/json.h"

#include <cstring>

void json_string_n(const char* s, size_t n, std::string* out) {
  static const char HEX[] = "0123456789abcdef";
  out->push_back('"');
  size_t run = 0;  // bytes since the last escape, appended at once
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out->append(s + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      default: {
        const char esc[] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 15]};
        out->append(esc, sizeof esc);
      }
    }
  }
  out->append(s + run, n - run);
  out->push_back('"');
}

void json_string(const char* s, std::string* out) { json_string_n(s, std::strlen(s), out); }

namespace {

// The length of the valid UTF-8 sequence at s (n bytes left), or 0.
size_t utf8_length(const unsigned char* s, size_t n) {
  const unsigned char c = s[0];
  size_t len = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
  if (len == 0 || len > n) return 0;
  for (size_t i = 1; i < len; ++i)
    if ((s[i] & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points past U+10FFFF.
  if (c == 0xE0 && s[1] < 0xA0) return 0;
  if (c == 0xED && s[1] > 0x9F) return 0;
  if (c == 0xF0 && s[1] < 0x90) return 0;
  if (c == 0xF4 && s[1] > 0x8F) return 0;
  return len;
}

}  // namespace

void json_string_lossy(const char* s, std::string* out) {
  const size_t n = std::strlen(s);
  std::string valid;
  valid.reserve(n);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  for (size_t i = 0; i < n;) {
    const size_t len = utf8_length(p + i, n - i);
    if (len == 0) {
      valid += "\xEF\xBF\xBD";
      ++i;
    } else {
      valid.append(s + i, len);
      i += len;
    }
  }
  json_string_n(valid.data(), valid.size(), out);
}
