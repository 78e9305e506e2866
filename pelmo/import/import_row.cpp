#include "pelmo/import/import_row.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "pelmo/cli/visible.h"
#include "pelmo/edit/file_record.h"
#include "pelmo/record/field_value.h"
#include "pelmo/record/kept_forms.h"
#include "pelmo/record/memo_text.h"

void import_problem(ImportProblems* p, const std::string& text) {
  // A column name from the input is part of the words: a control it holds
  // is shown as \xNN, never sent to the terminal.
  if (p->shown.size() < IMPORT_PROBLEMS_SHOWN) {
    std::string shown;
    visible_append(text.data(), text.size(), false, &shown);
    p->shown.push_back(shown);
  }
  ++p->count;
}

namespace {

std::string where(int64_t row) { return row > 0 ? "row " + std::to_string(row) + ": " : ""; }

std::string listed(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

// The name of a field for messages: its column name as the export gives it.
std::string field_title(const FieldNames& names, int field) {
  if (field == LAYOUT_SOURCELIST_FIELD) return "memo";
  if (field == FIELD_NAME_DELETED) return "deleted";
  return names.column[1 + field];
}

}  // namespace

bool import_map_columns(ImportColumns* c, const std::vector<std::string>& columns, int64_t row, ImportProblems* p) {
  bool ok = true;
  for (size_t i = c->field.size(); i < columns.size(); ++i) {
    const int field = field_name_find(c->names, columns[i]);
    c->field.push_back(field);
    if (field == FIELD_NAME_UNKNOWN) {
      import_problem(p, where(row) + "the column \"" + columns[i] +
                            "\" names no field; it could be: " + listed(field_name_suggestions(c->names, columns[i])));
      ok = false;
      continue;
    }
    if (field == FIELD_NAME_RECORD || field == FIELD_NAME_STAMP) continue;
    for (size_t k = 0; k < i; ++k) {
      if (c->field[k] != field) continue;
      import_problem(p, where(row) + "the columns \"" + columns[k] + "\" and \"" + columns[i] + "\" both name " +
                            field_title(c->names, field));
      ok = false;
      break;
    }
  }
  return ok;
}

namespace {

const char* const KIND_WORD[] = {"text", "a whole number",        "a number", "true", "false",
                                 "null", "a list, object or blob"};

struct Converter {
  const ImportColumns& c;
  const std::vector<std::string>& columns;
  int64_t n;
  ImportProblems* p;
  const unsigned char* stored;  // the record edited, or null
  const std::string* text;      // its memo text, or null
  bool ok = true;

  void problem(int column, const std::string& what) {
    import_problem(p, "row " + std::to_string(n) + ", " + columns[static_cast<size_t>(column)] + ": " + what);
    ok = false;
  }
};

// The mark as a text says it: * or true (any case, as pandas writes True)
// or 1 for a marked record; empty, false or 0 for an active one.  1 when
// marked, 0 when not, -1 when the text says neither.
int mark_of_text(const std::string& t) {
  if (t.empty()) return 0;
  if (t == "*" || t == "1" || strcasecmp(t.c_str(), "true") == 0) return 1;
  if (t == "0" || strcasecmp(t.c_str(), "false") == 0) return 0;
  return -1;
}

void take_deleted(Converter* v, const Cell& cell, ImportRecord* out) {
  int mark = -1;
  switch (cell.kind) {
    case CELL_TRUE: mark = 1; break;
    case CELL_FALSE:
    case CELL_NULL: mark = 0; break;
    case CELL_INTEGER: mark = cell.integer == 1 ? 1 : cell.integer == 0 ? 0 : -1; break;
    case CELL_TEXT: mark = mark_of_text(cell.text); break;
    default: break;
  }
  if (mark < 0) {
    const std::string found = cell.kind == CELL_TEXT || cell.kind == CELL_INTEGER || cell.kind == CELL_NUMBER
                                  ? "\"" + cell.text + "\""
                                  : std::string(KIND_WORD[cell.kind]);
    v->problem(cell.column, "expected * (deleted) or nothing, true or false (any case), or 1 or 0, found " + found);
  }
  out->deleted = mark == 1;
  out->record[0] = mark == 1 ? '*' : ' ';
}

// Whether a value (UTF-8 as given, bytes its conversion padded to width)
// fills its field: its converted bytes, its own trailing spaces included,
// are width long.
bool fills_field(const std::string& given, const char* bytes, int width) {
  size_t end = static_cast<size_t>(width), own = 0;
  while (end > 0 && bytes[end - 1] == ' ') --end;
  while (own < given.size() && given[given.size() - 1 - own] == ' ') ++own;
  return end + own >= static_cast<size_t>(width);
}

void take_text(Converter* v, const Cell& cell, int field, ImportRecord* out) {
  const LayoutField& f = LAYOUT_FIELD_AT[static_cast<size_t>(field)];
  char* at = reinterpret_cast<char*>(out->record + 1 + f.offset);
  if (cell.kind == CELL_NULL) return;  // blank, as it is
  if (cell.kind == CELL_INTEGER && field == FILE_SIZE_FIELD) {
    // A size given as a number stands right-aligned, as the export reads
    // a number back.
    char number[32];
    const int len = std::snprintf(number, sizeof number, "%lld", static_cast<long long>(cell.integer));
    if (len > f.width) {
      v->problem(cell.column, "the number " + cell.text + " needs " + std::to_string(len) + " bytes, the field holds " +
                                  std::to_string(f.width));
      return;
    }
    file_size_put(number, static_cast<size_t>(len), at);
    return;
  }
  if (cell.kind == CELL_NUMBER && field == FILE_SIZE_FIELD) {
    v->problem(cell.column, "expected a whole number or text, found the number " + cell.text);
    return;
  }
  if (cell.kind != CELL_TEXT && cell.kind != CELL_INTEGER && cell.kind != CELL_NUMBER) {
    v->problem(cell.column, std::string("expected text, found ") + KIND_WORD[cell.kind]);
    return;
  }
  FieldValueError why;
  FieldValueChange change;
  const char* was = v->stored ? reinterpret_cast<const char*>(v->stored) + 1 + f.offset : nullptr;
  if ((was ? field_value_to_sjis_kept(cell.text.data(), cell.text.size(), f.width, was, v->c.forms, at, &why, &change)
           : field_value_to_sjis(cell.text.data(), cell.text.size(), f.width, at, &why, v->c.forms, &change)) !=
      FIELD_VALUE_OK) {
    std::memset(at, ' ', static_cast<size_t>(f.width));
    v->problem(cell.column, field_value_reason(why));
  } else if (field == FILE_SIZE_FIELD && !fills_field(cell.text, at, f.width)) {
    // A size shorter than the field stands right-aligned, as pelmo add
    // writes one; one that fills it with spaces of its own is as given.
    file_size_put(at, static_cast<size_t>(f.width), at);
  }
  out->changed_from[field] = change.from;
  out->changed_to[field] = change.to;
  out->any_changed = out->any_changed || change.from != 0;
}

void take_memo(Converter* v, const Cell& cell, ImportRecord* out) {
  if (cell.kind == CELL_NULL) return;
  if (cell.kind != CELL_TEXT && cell.kind != CELL_INTEGER && cell.kind != CELL_NUMBER) {
    v->problem(cell.column, std::string("expected text, found ") + KIND_WORD[cell.kind]);
    return;
  }
  FieldValueError why;
  FieldValueChange change;
  if (v->text) {
    // Lines are compared without their ends: a CR LF of the input is a
    // line end as LF is, and a line of the old text keeps its own.
    std::string given = cell.text, reason;
    memo_crlf_as_lf(&given);
    if (!memo_from_utf8_edit(given, *v->text, &out->memo, &reason, v->c.forms, &change))
      v->problem(cell.column, reason);
  } else if (memo_value_to_sjis(cell.text.data(), cell.text.size(), &out->memo, &why, v->c.forms, &change) !=
             FIELD_VALUE_OK) {
    v->problem(cell.column, field_value_reason(why));
  }
  out->changed_from[LAYOUT_SOURCELIST_FIELD] = change.from;
  out->changed_to[LAYOUT_SOURCELIST_FIELD] = change.to;
  out->any_changed = out->any_changed || change.from != 0;
}

}  // namespace

bool import_convert(const ImportColumns& c, const std::vector<std::string>& columns, int64_t n, const ImportRow& row,
                    ImportRecord* out, ImportProblems* p) {
  std::memset(out->record, ' ', sizeof out->record);
  out->memo.clear();
  out->deleted = false;
  std::memset(out->changed_from, 0, sizeof out->changed_from);
  std::memset(out->changed_to, 0, sizeof out->changed_to);
  out->any_changed = false;
  if (!row.problem.empty()) {
    import_problem(p, "row " + std::to_string(n) + ": " + row.problem);
    return false;
  }
  Converter v{c, columns, n, p, nullptr, nullptr};
  for (int k = 0; k < row.count; ++k) {
    const Cell& cell = row.cells[static_cast<size_t>(k)];
    const int field =
        cell.column < static_cast<int>(c.field.size()) ? c.field[static_cast<size_t>(cell.column)] : FIELD_NAME_UNKNOWN;
    if (field == FIELD_NAME_DELETED) {
      take_deleted(&v, cell, out);
    } else if (field == LAYOUT_SOURCELIST_FIELD) {
      take_memo(&v, cell, out);
    } else if (field >= 0) {
      take_text(&v, cell, field, out);
    }
  }
  return v.ok;
}

bool import_convert_edit(const ImportColumns& c, const std::vector<std::string>& columns, int64_t n, const Cell& cell,
                         int field, const unsigned char* stored, const std::string& text, ImportRecord* out,
                         ImportProblems* p) {
  Converter v{c, columns, n, p, stored, &text};
  if (field == LAYOUT_SOURCELIST_FIELD) {
    out->memo.clear();
    take_memo(&v, cell, out);
  } else if (field >= 0 && field < LAYOUT_SOURCELIST_FIELD) {
    const LayoutField& f = LAYOUT_FIELD_AT[static_cast<size_t>(field)];
    std::memset(out->record + 1 + f.offset, ' ', static_cast<size_t>(f.width));
    take_text(&v, cell, field, out);
  }
  return v.ok;
}
