#include "pelmo/scan/scan_path.h"

#include <cstdint>
#include <cstring>

#include "host/charset.h"

namespace {

void put_escape(unsigned char b, std::string* out) {
  static const char HEX[] = "0123456789ABCDEF";
  const char e[3] = {'%', HEX[b >> 4], HEX[b & 15]};
  out->append(e, 3);
}

}  // namespace

int scan_kept_char(const unsigned char* s, size_t i, size_t n, unsigned char form[2], size_t* len, int forms) {
  uint32_t cp = 0;
  const size_t got = utf8_decode(s + i, n - i, &cp);
  *len = got ? got : 1;
  const int form_n = got ? sjis_of_code_point(cp, form, forms) : 0;
  if (form_n == 0) return 0;
  char back[2 * SJIS_UTF8_GROWTH];
  const size_t back_n = sjis_to_utf8_into(reinterpret_cast<const char*>(form), static_cast<size_t>(form_n), back);
  return back_n == got && std::memcmp(back, s + i, got) == 0 ? form_n : 0;
}

namespace {

// The form (as_key false) or the key of a path: the same walk over its
// bytes, a kept character written as its Shift-JIS form or as its UTF-8.
void form_or_key(const char* path, size_t n, bool as_key, int forms, std::string* out) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(path);
  size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F || b == '%') {
        put_escape(b, out);
      } else {
        out->push_back(static_cast<char>(b));
      }
      ++i;
      continue;
    }
    unsigned char form[2];
    size_t len = 0;
    const int form_n = scan_kept_char(s, i, n, form, &len, forms);
    if (form_n > 0) {
      if (as_key) {
        out->append(path + i, len);
      } else {
        out->append(reinterpret_cast<const char*>(form), static_cast<size_t>(form_n));
      }
    } else {
      // Not UTF-8: this byte alone; no form: every byte of the character.
      for (size_t k = 0; k < len; ++k) put_escape(s[i + k], out);
    }
    i += len;
  }
}

}  // namespace

void scan_path_form(const char* path, size_t n, std::string* out, int forms) {
  form_or_key(path, n, false, forms, out);
}

void scan_path_key(const char* path, size_t n, std::string* out) { form_or_key(path, n, true, SJIS_FORMS_CP932, out); }

bool scan_key_of_form(std::string_view form, std::string* key) {
  *key = sjis_to_utf8(form.data(), form.size());
  // Why the question marks are counted: the conversion writes one for each
  // byte it cannot map, so more of them than the form has means that some
  // of it is no text.
  size_t in = 0, out = 0;
  for (char c : form) in += c == '?' ? 1 : 0;
  for (char c : *key) out += c == '?' ? 1 : 0;
  return in == out;
}

std::string scan_path_text(std::string_view form) {
  std::string text;
  text.reserve(SCAN_PATH_MARK.size() + form.size() + SCAN_LINE_END.size());
  text.append(SCAN_PATH_MARK);
  text.append(form);
  text.append(SCAN_LINE_END);
  return text;
}

bool scan_path_of_line(const char* text, size_t n, std::string_view* form) {
  *form = {};
  const size_t mark = SCAN_PATH_MARK.size();
  if (n <= mark || std::memcmp(text, SCAN_PATH_MARK.data(), mark) != 0) return false;
  size_t end = mark;
  while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
  if (end == mark) return false;
  *form = std::string_view(text + mark, end - mark);
  return true;
}

bool scan_path_under(std::string_view file_key, std::string_view folder_key, bool recursive) {
  // Keys hold a "/" only where the path does (no UTF-8 character has it as
  // a later byte); a folder's key ends without one, the root's is "/".
  const bool root = folder_key == "/";
  const size_t prefix = root ? 1 : folder_key.size() + 1;
  if (file_key.size() <= prefix) return false;
  if (!root && (file_key.compare(0, folder_key.size(), folder_key) != 0 || file_key[folder_key.size()] != '/'))
    return false;
  if (root && file_key[0] != '/') return false;
  return recursive || file_key.find('/', prefix) == std::string_view::npos;
}
