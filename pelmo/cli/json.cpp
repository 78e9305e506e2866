/*
 * Appends JSON string text to the caller's string. json_escape_n does the escaping and
 * json_string_n puts the quotes around it; the two forms for null-terminated text end there, the
 * lossy one after replacing what is not UTF-8.
 */
#include "pelmo/cli/json.h"

#include <cstring>

#include "host/charset.h"

void json_string_n(const char* s, size_t n, std::string* out) {
  out->push_back('"');
  json_escape_n(s, n, out);
  out->push_back('"');
}

void json_escape_n(const char* s, size_t n, std::string* out) {
  static const char HEX[] = "0123456789abcdef";
  size_t run = 0;  // bytes since the last escape, appended at once
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Bytes from 80h up pass through unchecked, so UTF-8 sequences are copied whole.
    if (c >= 0x20 && c != 0x7F && c != '"' && c != '\\') continue;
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
}

void json_string(const char* s, std::string* out) { json_string_n(s, std::strlen(s), out); }

void json_string_lossy(const char* s, std::string* out) {
  const size_t n = std::strlen(s);
  std::string valid;
  valid.reserve(n);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  for (size_t i = 0; i < n;) {
    uint32_t cp = 0;
    const size_t len = utf8_decode(p + i, n - i, &cp);
    if (len == 0) {
      valid += "\xEF\xBF\xBD";
      // Skip one byte only, so that a valid character right after a bad byte is kept.
      ++i;
    } else {
      valid.append(s + i, len);
      i += len;
    }
  }
  json_string_n(valid.data(), valid.size(), out);
}
