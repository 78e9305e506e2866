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

int scan_kept_char(const unsigned char* s, size_t i, size_t n, unsigned char form[2], size_t* len) {
  uint32_t cp = 0;
  const size_t got = utf8_decode(s + i, n - i, &cp);
  *len = got ? got : 1;
  const int form_n = got ? sjis_of_code_point(cp, form) : 0;
  if (form_n == 0) return 0;
  char back[2 * SJIS_UTF8_GROWTH];
  const size_t back_n = sjis_to_utf8_into(reinterpret_cast<const char*>(form), static_cast<size_t>(form_n), back);
  return back_n == got && std::memcmp(back, s + i, got) == 0 ? form_n : 0;
}

void scan_path_form(const char* path, size_t n, std::string* out) {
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
    const int form_n = scan_kept_char(s, i, n, form, &len);
    if (form_n > 0) {
      out->append(reinterpret_cast<const char*>(form), static_cast<size_t>(form_n));
    } else {
      // Not UTF-8: this byte alone; no form: every byte of the character.
      for (size_t k = 0; k < len; ++k) put_escape(s[i + k], out);
    }
    i += len;
  }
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

bool scan_path_under(std::string_view file_form, std::string_view folder_form, bool recursive) {
  // The folder's forms end without a slash, the root's is "/".
  const bool root = folder_form == "/";
  const size_t prefix = root ? 1 : folder_form.size() + 1;
  if (file_form.size() <= prefix) return false;
  if (!root && (file_form.compare(0, folder_form.size(), folder_form) != 0 || file_form[folder_form.size()] != '/'))
    return false;
  if (root && file_form[0] != '/') return false;
  return recursive || file_form.find('/', prefix) == std::string_view::npos;
}
