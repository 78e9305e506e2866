/*
 * Turns an ExportRow into one CSV or JSON Lines row, appended to the caller's string. Each format
 * has a head that stops just before the memo value: csv_row and jsonl_row add a held memo and the
 * row's end, while long_text_csv and long_text_jsonl continue the same head piece by piece. The
 * CSV header and its rows must be given the same with_memo, or their columns no longer match.
 */
#include "pelmo/read/export_text.h"

#include <cstdio>
#include <cstring>

#include "host/charset.h"
#include "pelmo/cli/json.h"

namespace {

// n in decimal, as "%lld" writes it; without printf, since it runs for
// every row.
void append_number(int64_t n, std::string* out) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  // Negated as unsigned, because the lowest int64_t has no positive counterpart; its 19 digits and
  // the sign fit in digits.
  uint64_t v = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  if (n < 0) *--p = '-';
  out->append(p, static_cast<size_t>(end - p));
}

void csv_value(const char* s, size_t n, bool safe, std::string* out) {
  if (safe && n > 0 && csv_formula_start(s[0])) {
    // The ' goes inside the value: quoted or not, the cell then begins with it.
    std::string prefixed = "'";
    prefixed.append(s, n);
    // safe is false in this call, so it goes no deeper. The value -5,0 becomes '-5,0 and is then
    // quoted for its comma: "'-5,0".
    csv_value(prefixed.data(), prefixed.size(), false, out);
    return;
  }
  bool quote = false;
  for (size_t i = 0; i < n && !quote; ++i) quote = s[i] == ',' || s[i] == '"' || s[i] == '\r' || s[i] == '\n';
  if (!quote) {
    out->append(s, n);
    return;
  }
  out->push_back('"');
  // run is the first byte not yet copied: for a"b the loop appends a" and a second quote and sets
  // run to 2, which leaves b for the last append.
  size_t run = 0;
  for (size_t i = 0; i < n; ++i) {
    if (s[i] != '"') continue;
    out->append(s + run, i + 1 - run);  // the quote, then its double below
    out->push_back('"');
    run = i + 1;
  }
  out->append(s + run, n - run);
  out->push_back('"');
}

}  // namespace

bool csv_formula_start(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

// Looks at the fields only, not at the memo; a width of 0 leaves no first byte to test.
bool csv_row_has_formula_start(const ExportRow& row) {
  for (int i = 0; i < EXPORT_TEXT_FIELDS; ++i) {
    if (row.width[i] > 0 && csv_formula_start(row.cut[LAYOUT_FIELD_AT[i].offset])) return true;
  }
  return false;
}

void csv_header(const std::string names[EXPORT_COLUMNS], const CsvStyle& style, std::string* out) {
  const int columns = style.with_memo ? EXPORT_COLUMNS : EXPORT_COLUMNS - 1;
  out->append("record,stamp");
  for (int i = 0; i < columns; ++i) {
    out->push_back(',');
    csv_value(names[i].data(), names[i].size(), style.spreadsheet_safe, out);
  }
  out->append("\r\n");
}

void csv_row_head(const ExportRow& row, const CsvStyle& style, std::string* out) {
  append_number(row.record, out);
  out->push_back(',');
  out->append(row.stamp, RECORD_STAMP_LENGTH);
  out->push_back(',');
  if (style.bool_words) {
    out->append(row.deleted ? "true" : "false");
  } else if (row.deleted) {
    out->push_back('*');
  }
  // row.text goes out as it is, with no quoting and no ' added, and no comma is written before it:
  // it must bring the comma before each value itself, as the loop below does.
  if (row.plain) {
    out->append(row.text, row.joined_length);
  } else {
    for (int i = 0; i < EXPORT_TEXT_FIELDS; ++i) {
      out->push_back(',');
      csv_value(row_value(row, i), row_length(row, i), style.spreadsheet_safe, out);
    }
  }
  // Written before an empty memo too, so that the row keeps its number of cells.
  if (style.with_memo) out->push_back(',');
}

void csv_row(const ExportRow& row, const CsvStyle& style, std::string* out) {
  csv_row_head(row, style, out);
  if (style.with_memo) csv_value(row.memo.data, row.memo_length, style.spreadsheet_safe, out);
  out->append("\r\n");
}

// Each quote is doubled on its own, so nothing carries over between pieces and a text may be split
// anywhere, even between two quotes.
void csv_quoted_piece(const char* s, size_t n, std::string* out) {
  size_t run = 0;
  for (const char* q = static_cast<const char*>(std::memchr(s, '"', n)); q;
       q = static_cast<const char*>(std::memchr(q + 1, '"', n - static_cast<size_t>(q + 1 - s)))) {
    const size_t i = static_cast<size_t>(q - s);
    out->append(s + run, i + 1 - run);  // the quote, then its double
    out->push_back('"');
    run = i + 1;
    if (run == n) break;
  }
  out->append(s + run, n - run);
}

void jsonl_keys(const std::string names[EXPORT_COLUMNS], std::string keys[EXPORT_COLUMNS]) {
  for (int i = 0; i < EXPORT_COLUMNS; ++i) {
    keys[i].clear();
    json_string_n(names[i].data(), names[i].size(), &keys[i]);
    keys[i].push_back(':');
  }
}

void jsonl_row_head(const ExportRow& row, const std::string keys[EXPORT_COLUMNS], bool with_memo, std::string* out) {
  out->append("{\"record\":");
  append_number(row.record, out);
  out->append(",\"stamp\":\"");
  out->append(row.stamp, RECORD_STAMP_LENGTH);
  out->append("\",");
  out->append(keys[0]);
  out->append(row.deleted ? "true" : "false");
  for (int i = 0; i < EXPORT_TEXT_FIELDS; ++i) {
    out->push_back(',');
    out->append(keys[1 + i]);
    if (i == EXPORT_SIZE_FIELD && row.size_is_number) {
      append_number(row.size, out);
    } else if (row_length(row, i) == 0) {
      out->append("null");
    } else {
      json_string_n(row_value(row, i), row_length(row, i), out);
    }
  }
  // The object stays open after the memo's key: the caller must add a value and the closing brace.
  if (with_memo) {
    out->push_back(',');
    out->append(keys[EXPORT_COLUMNS - 1]);
  }
}

void jsonl_row(const ExportRow& row, const std::string keys[EXPORT_COLUMNS], bool with_memo, std::string* out) {
  jsonl_row_head(row, keys, with_memo, out);
  if (with_memo) {
    if (row.memo_length == 0) {
      out->append("null");
    } else {
      json_string_n(row.memo.data, row.memo_length, out);
    }
  }
  out->append("}\n");
}
