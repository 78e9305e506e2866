#include "pelmo/record/field_name.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>

#include "host/charset.h"

namespace {

bool same_name(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The code points of a UTF-8 text, A to Z folded to a to z (a byte that is
// no UTF-8 counts as one character).
std::vector<uint32_t> folded(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    size_t len = static_cast<size_t>(utf8_sequence_length(b));
    if (len == 0 || i + len > s.size()) len = 1;
    uint32_t cp = 0;
    for (size_t k = 0; k < len; ++k) cp = cp << 8 | static_cast<unsigned char>(s[i + k]);
    if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
    out.push_back(cp);
    i += len;
  }
  return out;
}

// The least number of characters put in, taken out or changed that turns a
// into b.
size_t distance(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

}  // namespace

FieldNames field_names_of(const unsigned char* caption_image) {
  FieldNames names;
  export_column_names(caption_image, names.column);
  return names;
}

int field_name_find(const FieldNames& names, const std::string& name) {
  const std::string n = utf8_trim_blanks(name);
  if (n.empty()) return FIELD_NAME_UNKNOWN;
  for (int i = 0; i < LAYOUT_FIELD_COUNT; ++i)
    if (same_name(n, LAYOUT_FIELD_AT[i].name)) return i;
  if (same_name(n, "memo")) return LAYOUT_SOURCELIST_FIELD;
  if (same_name(n, "deleted")) return FIELD_NAME_DELETED;
  if (same_name(n, "record")) return FIELD_NAME_RECORD;
  if (same_name(n, "stamp")) return FIELD_NAME_STAMP;
  // A caption is never one of the names above (export_column_names gives
  // such a field its FIELD_ name), so the two kinds cannot be confused.
  for (int i = LAYOUT_FIRST_CAPTION_FIELD; i < EXPORT_TEXT_FIELDS; ++i)
    if (same_name(n, names.column[1 + i].c_str())) return i;
  return FIELD_NAME_UNKNOWN;
}

std::vector<std::string> field_name_suggestions(const FieldNames& names, const std::string& name) {
  // Every name taken, in the order of the fields.
  std::vector<std::string> all;
  for (int i = 0; i < LAYOUT_FIRST_CAPTION_FIELD + 1; ++i) all.push_back(names.column[i]);
  for (int i = LAYOUT_FIRST_CAPTION_FIELD; i < EXPORT_TEXT_FIELDS; ++i) {
    if (names.column[1 + i] != LAYOUT_FIELD_AT[i].name) all.push_back(names.column[1 + i]);
    all.push_back(LAYOUT_FIELD_AT[i].name);
  }
  all.push_back("memo");
  all.push_back("SOURCELIST");
  all.push_back("record");
  all.push_back("stamp");
  const std::vector<uint32_t> given = folded(utf8_trim_blanks(name));
  std::vector<std::pair<size_t, std::string>> close;
  for (const std::string& candidate : all) {
    const std::vector<uint32_t> c = folded(candidate);
    const size_t d = distance(given, c);
    // Close: at most a third of the longer name wrong, and never all of it.
    const size_t longer = std::max(given.size(), c.size());
    if (d < longer && d * 3 <= longer + 2) close.emplace_back(d, candidate);
  }
  size_t best = SIZE_MAX;
  for (const auto& c : close) best = std::min(best, c.first);
  std::vector<std::string> out;
  for (const auto& c : close)
    if (c.first == best) out.push_back(c.second);
  if (out.empty()) out.assign(names.column, names.column + EXPORT_COLUMNS);
  return out;
}
