#include "pelmo/memo_text.h"

#include <cstring>

#include "db/table.h"
#include "host/charset.h"

std::string memo_to_utf8(const char* sjis, size_t n) {
  std::string out = sjis_to_utf8(sjis, n);
  // Why on the UTF-8 bytes: CR and LF are never part of a longer character.
  size_t w = 0;
  for (size_t r = 0; r < out.size(); ++r) {
    if (out[r] == '\r' && r + 1 < out.size() && out[r + 1] == '\n') continue;
    out[w++] = out[r];
  }
  out.resize(w);
  return out;
}

namespace {

// Where in line (UTF-8) conversion first fails: the column (in characters,
// from 1) of the first character that does not convert alone.
size_t first_bad_column(const std::string& line) {
  size_t column = 1;
  for (size_t i = 0; i < line.size(); ++column) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (i + len > line.size()) len = line.size() - i;
    std::string ignored;
    if (!utf8_to_sjis(line.data() + i, len, &ignored)) return column;
    i += len;
  }
  return column;
}

}  // namespace

bool memo_from_utf8(const std::string& utf8, std::string* sjis, std::string* why) {
  size_t start = utf8.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  std::string text;
  text.reserve(utf8.size() + utf8.size() / 16);
  size_t line = 1;
  for (size_t i = start; i < utf8.size(); ++i) {
    char c = utf8[i];
    if (c == static_cast<char>(EOF_MARK)) {
      *why = "line " + std::to_string(line) + " holds the byte 1Ah, which would end the stored text there";
      return false;
    }
    if (c == '\n') {
      if (i == start || utf8[i - 1] != '\r') text += '\r';
      ++line;
    }
    text += c;
  }
  if (utf8_to_sjis(text.data(), text.size(), sjis)) return true;
  // Find the line and column of the first character that does not convert.
  size_t from = start;
  for (size_t number = 1;; ++number) {
    size_t end = utf8.find('\n', from);
    if (end == std::string::npos) end = utf8.size();
    std::string part = utf8.substr(from, end - from), ignored;
    if (!utf8_to_sjis(part.data(), part.size(), &ignored)) {
      *why = "line " + std::to_string(number) + ", column " + std::to_string(first_bad_column(part)) +
             ": a character that Shift-JIS cannot hold, or bytes that are not UTF-8";
      return false;
    }
    if (end == utf8.size()) break;
    from = end + 1;
  }
  *why = "the text does not convert to Shift-JIS";
  return false;
}
