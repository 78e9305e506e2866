#include "pelmo/record/memo_text.h"

#include <cstring>

#include "db/table.h"
#include "host/charset.h"
#include "pelmo/cli/done_line.h"
#include "pelmo/record/field_value.h"
#include "pelmo/record/limits.h"

std::string memo_to_utf8(const char* sjis, size_t n) {
  std::string out = sjis_to_utf8(sjis, n);
  memo_crlf_as_lf(&out);
  return out;
}

void memo_crlf_as_lf(std::string* utf8) {
  std::string& s = *utf8;
  size_t w = 0;
  for (size_t r = 0; r < s.size(); ++r) {
    if (s[r] == '\r' && r + 1 < s.size() && s[r + 1] == '\n') continue;
    s[w++] = s[r];
  }
  s.resize(w);
}

namespace {

// "line L, column C" (from 1, columns in characters) of byte at of text.
std::string where(const std::string& text, size_t at) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < at && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

bool memo_from_utf8(const std::string& utf8, std::string* sjis, std::string* why, int forms, FieldValueChange* change) {
  const size_t start = utf8.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const std::string text = utf8.substr(start);
  sjis->clear();
  FieldValueError error;
  if (memo_value_to_sjis(text.data(), text.size(), sjis, &error, forms, change) == FIELD_VALUE_OK) return true;
  if (error.result == FIELD_VALUE_END_MARK) {
    *why = where(text, error.at) + ": the byte 1Ah, which would end the stored text there";
  } else {
    *why = where(text, error.at) + ": " + field_value_reason(error);
  }
  return false;
}

std::string memo_too_long_words() {
  return "is longer than the " + done_count(PELMO_VALUE_LIMIT) + " bytes one memo text may hold";
}
