#include "pelmo/record/memo_text.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/table.h"
#include "host/charset.h"
#include "host/sjis_lead.h"
#include "pelmo/cli/done_line.h"
#include "pelmo/record/field_value.h"
#include "pelmo/record/kept_forms.h"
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

// The reason a conversion of text refused it, with where.
std::string refused(const std::string& text, const FieldValueError& error) {
  if (error.result == FIELD_VALUE_END_MARK)
    return where(text, error.at) + ": the byte 1Ah, which would end the stored text there";
  return where(text, error.at) + ": " + field_value_reason(error);
}

// text without a byte order mark at its start.
std::string without_mark(const std::string& utf8) {
  return utf8.compare(0, 3, "\xEF\xBB\xBF") == 0 ? utf8.substr(3) : utf8;
}

// A line of a stored text: its bytes from at, content bytes before its line
// end (LF, or CR LF) of end bytes (0 for a last line without one).
struct StoredLine {
  size_t at, content, end;
};

// The lines of a stored text, by its characters (a lead byte takes the byte
// after it, whatever it is, as the conversion does).
std::vector<StoredLine> stored_lines(const std::string& sjis) {
  std::vector<StoredLine> lines;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(sjis.data());
  const size_t n = sjis.size();
  size_t at = 0;
  bool after_cr = false;  // the character before is a CR
  for (size_t i = 0; i < n;) {
    if (s[i] == '\n') {
      const size_t end = after_cr ? 2 : 1;
      lines.push_back(StoredLine{at, i + 1 - end - at, end});
      at = ++i;
      after_cr = false;
      continue;
    }
    after_cr = s[i] == '\r';
    i += sjis_lead_byte(s[i]) && i + 1 < n ? 2 : 1;
  }
  lines.push_back(StoredLine{at, n - at, 0});
  return lines;
}

}  // namespace

bool memo_from_utf8(const std::string& utf8, std::string* sjis, std::string* why, int forms, FieldValueChange* change) {
  const std::string text = without_mark(utf8);
  sjis->clear();
  FieldValueError error;
  if (memo_value_to_sjis(text.data(), text.size(), sjis, &error, forms, change) == FIELD_VALUE_OK) return true;
  *why = refused(text, error);
  return false;
}

bool memo_from_utf8_edit(const std::string& utf8, const std::string& old_sjis, std::string* sjis, std::string* why,
                         int forms, FieldValueChange* change) {
  const std::string text = without_mark(utf8);
  sjis->clear();
  if (change) *change = FieldValueChange{};
  // Each line of the old text that may be kept, by its content in UTF-8;
  // the lines of one content in order.
  const std::vector<StoredLine> lines = stored_lines(old_sjis);
  std::vector<std::string> contents(lines.size());  // the keys' bytes
  struct Taken {
    std::vector<size_t> lines;
    size_t next = 0;  // the first line not yet taken
  };
  std::unordered_map<std::string_view, Taken> by_content;
  for (size_t k = 0; k < lines.size(); ++k) {
    const char* bytes = old_sjis.data() + lines[k].at;
    if (forms == SJIS_FORMS_NEC && sjis_has_ibm_code(bytes, lines[k].content)) continue;
    contents[k] = sjis_to_utf8(bytes, lines[k].content);
    by_content[contents[k]].lines.push_back(k);
  }
  KeptForms kept;
  kept_forms_of(old_sjis.data(), old_sjis.size(), forms, &kept);
  for (size_t from = 0;;) {
    size_t to = text.find('\n', from);
    const bool ended = to != std::string::npos;
    if (!ended) to = text.size();
    auto same = by_content.find(std::string_view(text.data() + from, to - from));
    if (same != by_content.end() && same->second.next < same->second.lines.size()) {
      const StoredLine& line = lines[same->second.lines[same->second.next++]];
      sjis->append(old_sjis, line.at, line.content);
      if (ended) sjis->append(line.end > 0 ? old_sjis.substr(line.at + line.content, line.end) : "\r\n");
    } else {
      FieldValueError error;
      FieldValueChange changed;
      if (memo_value_to_sjis_with_forms(text.data() + from, to + (ended ? 1 : 0) - from, sjis, &error,
                                        kept.form_of.data(), change ? &changed : nullptr) != FIELD_VALUE_OK) {
        error.at += from;
        *why = refused(text, error);
        return false;
      }
      if (change && changed.count > 0) {
        if (change->count == 0) {
          change->from = changed.from;
          change->to = changed.to;
        }
        change->count += changed.count;
      }
    }
    if (!ended) return true;
    from = to + 1;
  }
}

bool memo_edit_added_final_end(const std::string& edited, const std::string& old_utf8) {
  if (!old_utf8.empty() && old_utf8.back() == '\n') return false;
  const std::string_view text = std::string_view(edited).substr(edited.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
  for (const std::string_view end : {std::string_view("\n"), std::string_view("\r\n")}) {
    if (text.size() == old_utf8.size() + end.size() && text.substr(old_utf8.size()) == end &&
        text.substr(0, old_utf8.size()) == old_utf8)
      return true;
  }
  return false;
}

std::string memo_too_long_words() {
  return "is longer than the " + done_count(PELMO_VALUE_LIMIT) + " bytes one memo text may hold";
}
