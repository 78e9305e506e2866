#include "pelmo/scan/short_name.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "pelmo/scan/scan_path.h"

namespace {

constexpr size_t WIDTH = 12;
constexpr size_t MARK = 4;       // "~" and three digits
constexpr size_t EXTENSION = 3;  // bytes after the dot at most

uint32_t fnv1a(const char* s, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) {
    h ^= static_cast<unsigned char>(s[i]);
    h *= 16777619u;
  }
  return h;
}

// One character of the kept name: its Shift-JIS bytes (1 or 2).
struct Char {
  char bytes[2];
  int n;
};

// Step 1 of the rule: the name as Shift-JIS characters.
std::vector<Char> kept_chars(const char* name, size_t n, int forms) {
  std::vector<Char> out;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(name);
  size_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      out.push_back({{static_cast<char>(s[i] < 0x20 || s[i] == 0x7F ? '_' : s[i]), 0}, 1});
      ++i;
      continue;
    }
    unsigned char form[2];
    size_t len = 0;
    const int form_n = scan_kept_char(s, i, n, form, &len, forms);
    if (form_n > 0) {
      out.push_back({{static_cast<char>(form[0]), static_cast<char>(form[1])}, form_n});
    } else {
      out.push_back({{'_', 0}, 1});
    }
    i += len;
  }
  return out;
}

// The characters [from, to) cut to at most room bytes at a whole character.
std::string cut(const std::vector<Char>& chars, size_t from, size_t to, size_t room) {
  std::string s;
  for (size_t k = from; k < to; ++k) {
    if (s.size() + static_cast<size_t>(chars[k].n) > room) break;
    s.append(chars[k].bytes, static_cast<size_t>(chars[k].n));
  }
  return s;
}

}  // namespace

std::string scan_short_name(const char* name, size_t n, int forms) {
  const std::vector<Char> chars = kept_chars(name, n, forms);
  size_t dot = chars.size();
  for (size_t k = chars.size(); k-- > 1;) {
    if (chars[k].n == 1 && chars[k].bytes[0] == '.') {
      dot = k;
      break;
    }
  }
  const std::string extension = dot < chars.size() ? "." + cut(chars, dot + 1, chars.size(), EXTENSION) : "";
  static const char HEX[] = "0123456789ABCDEF";
  const uint32_t h = fnv1a(name, n) >> 20;
  const char mark[MARK] = {'~', HEX[(h >> 8) & 15], HEX[(h >> 4) & 15], HEX[h & 15]};
  std::string out = cut(chars, 0, dot, WIDTH - MARK - extension.size());
  out.append(mark, MARK);
  out += extension;
  return out;
}
