#include "pelmo/import/import_keep.h"

#include <algorithm>
#include <cstring>

#include "pelmo/record/export_row.h"
#include "pelmo/record/memo_text.h"

namespace {

// Every line end of UTF-8 text (CR LF, LF, a lone CR) as LF.
std::string line_ends_as_lf(std::string s) {
  memo_crlf_as_lf(&s);
  std::replace(s.begin(), s.end(), '\r', '\n');
  return s;
}

}  // namespace

std::string import_trailing_spaces_cut(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool import_same_memo_text(const std::string& stored, const std::string& given) {
  ImportTextMatch m;
  import_text_match_begin(&m, given);
  const std::string text = memo_to_utf8(stored.data(), stored.size());
  import_text_match_piece(&m, text.data(), text.size());
  return import_text_match_end(&m);
}

void import_text_match_begin(ImportTextMatch* m, const std::string& given) {
  *m = ImportTextMatch{};
  m->given = line_ends_as_lf(given);
}

namespace {

// The next n bytes of the stored text (line ends as LF) against the given.
bool match(ImportTextMatch* m, const char* s, size_t n) {
  if (m->same && (m->given.size() - m->at < n || std::memcmp(m->given.data() + m->at, s, n) != 0)) m->same = false;
  m->at += m->same ? n : 0;
  return m->same;
}

}  // namespace

bool import_text_match_piece(ImportTextMatch* m, const char* utf8, size_t n) {
  // Every line end as LF, as line_ends_as_lf makes it, across the pieces:
  // a CR that ends a piece waits for the next one's first byte.
  for (size_t i = 0; i < n && m->same;) {
    if (m->cr_held) {
      m->cr_held = false;
      if (!match(m, "\n", 1)) break;
      if (utf8[i] == '\n') ++i;
      continue;
    }
    const void* cr = std::memchr(utf8 + i, '\r', n - i);
    const size_t end = cr ? static_cast<size_t>(static_cast<const char*>(cr) - utf8) : n;
    if (!match(m, utf8 + i, end - i)) break;
    i = end;
    if (cr) {
      m->cr_held = true;
      ++i;
    }
  }
  return m->same;
}

bool import_text_match_end(ImportTextMatch* m) {
  if (m->cr_held) {
    m->cr_held = false;
    match(m, "\n", 1);
  }
  return m->same && m->at == m->given.size();
}

int64_t import_record_number(const Cell& cell) {
  if (cell.kind == CELL_NULL) return 0;
  if (cell.kind == CELL_INTEGER) return cell.integer > 0 && cell.integer <= INT32_MAX ? cell.integer : -1;
  if (cell.kind != CELL_TEXT) return -1;
  const size_t from = cell.text.find_first_not_of(' ');
  if (from == std::string::npos) return 0;
  const std::string t = import_trailing_spaces_cut(cell.text.substr(from));
  int64_t v = 0;
  for (char ch : t) {
    if (ch < '0' || ch > '9' || v > INT32_MAX) return -1;
    v = v * 10 + (ch - '0');
  }
  return v > 0 && v <= INT32_MAX ? v : -1;
}

void import_keep_stored(const ImportColumns& c, const ImportRow& row, const unsigned char* stored,
                        const std::string& text, ImportRecord* out) {
  static ExportRow shown;  // the stored fields as the export gives them
  bool filled = false;
  for (int k = 0; k < row.count; ++k) {
    const Cell& cell = row.cells[static_cast<size_t>(k)];
    if (cell.column >= static_cast<int>(c.field.size())) continue;
    const int field = c.field[static_cast<size_t>(cell.column)];
    const std::string given = cell.kind == CELL_NULL ? std::string() : cell.text;
    if (field == FIELD_NAME_DELETED) {
      // A flag the export showed as not deleted (neither * nor a space) stays.
      if (out->deleted == (stored[0] == '*')) out->record[0] = stored[0];
    } else if (field == LAYOUT_SOURCELIST_FIELD) {
      if (out->memo != text && import_same_memo_text(text, given)) out->memo = text;
    } else if (field >= 0 && field < LAYOUT_SOURCELIST_FIELD) {
      const LayoutField& f = LAYOUT_FIELD_AT[field];
      unsigned char* now = out->record + 1 + f.offset;
      const unsigned char* was = stored + 1 + f.offset;
      if (std::memcmp(now, was, static_cast<size_t>(f.width)) == 0) continue;
      if (!filled) {
        export_fill_fields(&shown, 0, stored);
        filled = true;
      }
      if (import_trailing_spaces_cut(given) == std::string(row_value(shown, field), row_length(shown, field)))
        std::memcpy(now, was, static_cast<size_t>(f.width));
    }
  }
}
