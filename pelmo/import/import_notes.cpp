/*
 * Gathers and prints two kinds of import warning on stderr: values of layout fields 1 to 3 that
 * are not in the form pelmo add writes, and values holding a character that had to be stored as
 * another. For each kind a per-row function adds to a collector the caller owns, and a say
 * function prints the total once the rows are done. Both per-row functions read the converted
 * record and pass over what equals the stored one, so bytes that import_keep_stored puts back
 * count as unchanged only if it ran before them.
 */
#include "pelmo/import/import_notes.h"

#include <cstdio>
#include <cstring>

#include "db/layout.h"
#include "host/charset.h"
#include "pelmo/cli/done_line.h"
#include "pelmo/cli/json.h"
#include "pelmo/edit/file_record.h"
#include "pelmo/record/field_value.h"

// The value is taken from the converted record and not from the cell, so the note quotes what
// would be stored. An empty result means the value is in the form and there is nothing to say.
std::string import_status_form_note(int64_t n, int64_t record, const std::string& column, int field,
                                    const unsigned char* out_record) {
  const LayoutField& f = LAYOUT_FIELD_AT[static_cast<size_t>(field)];
  // Byte 0 of the record is the deleted flag, so field offsets count from byte 1.
  const char* value = reinterpret_cast<const char*>(out_record + 1 + f.offset);
  if (file_status_value_in_form(field, value, static_cast<size_t>(f.width))) return std::string();
  // Cut the padding on both sides: "  12:3  " in 8 bytes gives from 2 and to 6. A field of spaces
  // alone ends with from equal to to, an empty text.
  int from = 0, to = f.width;
  while (from < to && value[from] == ' ') ++from;
  while (to > from && value[to - 1] == ' ') --to;
  std::string shown;
  const std::string utf8 = sjis_to_utf8(value + from, static_cast<size_t>(to - from));
  json_string_n(utf8.data(), utf8.size(), &shown);
  return "row " + std::to_string(n) + " (record " + std::to_string(record) + "), " + column + ": " + shown +
         " is not in the form pelmo add writes (" + file_status_form_name(field) + ")";
}

void import_note_status_forms(const ImportColumns& c, const std::vector<std::string>& columns, const ImportRow& row,
                              int64_t n, int64_t record, const ImportRecord& out, const unsigned char* stored,
                              ImportProblems* notes) {
  // Why the fields are looked at first: almost every value is in the form,
  // and a field no cell gave is blank, which is in it too.
  for (int field = 1; field <= 3; ++field) {
    const LayoutField& f = LAYOUT_FIELD_AT[static_cast<size_t>(field)];
    const unsigned char* now = out.record + 1 + f.offset;
    if (file_status_value_in_form(field, reinterpret_cast<const char*>(now), static_cast<size_t>(f.width))) continue;
    // A value the stored record already has is no news of this import. Without a stored record
    // (null) there is nothing to compare.
    if (stored && std::memcmp(now, stored + 1 + f.offset, static_cast<size_t>(f.width)) == 0) continue;
    // The cells are searched only for the column name the note needs; the first one mapped to the
    // field ends the search, so a field gives at most one note per row.
    for (int k = 0; k < row.count; ++k) {
      const Cell& cell = row.cells[static_cast<size_t>(k)];
      if (cell.column < static_cast<int>(c.field.size()) && c.field[static_cast<size_t>(cell.column)] == field) {
        import_problem(
            notes, import_status_form_note(n, record, columns[static_cast<size_t>(cell.column)], field, out.record));
        break;
      }
    }
  }
}

void import_say_status_notes(const char* given, const ImportProblems& notes, bool dry_run) {
  if (notes.count == 0) return;
  for (const std::string& note : notes.shown) std::fprintf(stderr, "warning: %s\n", note.c_str());
  // count goes on past the texts kept in shown: 25 notes with 20 kept leave 5 more.
  const int64_t more = notes.count - static_cast<int64_t>(notes.shown.size());
  if (more > 0) std::fprintf(stderr, "... and %s more warnings\n", done_count(more).c_str());
  const bool one = notes.count == 1;
  std::fprintf(
      stderr,
      "pelmo import: %s: warning: %s %s of FILESIZE, FILEDATE or FILETIME %s not in the form pelmo add writes; "
      "%s %s stored as given (--strict refuses %s)\n",
      given, done_count(notes.count).c_str(), one ? "value" : "values", one ? "is" : "are", one ? "it" : "they",
      dry_run ? "would be"
      : one   ? "is"
              : "are",
      one ? "it" : "them");
}

// A changed_from of 0 means no character of the field changed. Every changed value is counted, but
// seen takes each source character once and stops growing at IMPORT_CHANGES_SHOWN: three values
// with the same character give values 3 and one pair.
void import_count_changed(const ImportRecord& out, int field, ImportChanged* changed) {
  const uint32_t from = out.changed_from[field];
  if (from == 0) return;
  ++changed->values;
  for (const auto& pair : changed->seen)
    if (pair.first == from) return;
  if (changed->seen.size() < IMPORT_CHANGES_SHOWN) changed->seen.emplace_back(from, out.changed_to[field]);
}

void import_count_changed_row(const ImportColumns& c, const ImportRow& row, const ImportRecord& out,
                              const unsigned char* stored, const std::string& text, ImportChanged* changed) {
  if (!out.any_changed) return;
  for (int k = 0; k < row.count; ++k) {
    const Cell& cell = row.cells[static_cast<size_t>(k)];
    if (cell.column >= static_cast<int>(c.field.size())) continue;
    const int field = c.field[static_cast<size_t>(cell.column)];
    if (field < 0 || field > LAYOUT_SOURCELIST_FIELD) continue;
    // The memo is compared as whole text because it lies outside the record image; the other
    // fields are compared by their bytes in it.
    if (stored) {
      if (field == LAYOUT_SOURCELIST_FIELD
              ? out.memo == text
              : std::memcmp(out.record + 1 + LAYOUT_FIELD_AT[field].offset, stored + 1 + LAYOUT_FIELD_AT[field].offset,
                            static_cast<size_t>(LAYOUT_FIELD_AT[field].width)) == 0)
        continue;
    }
    import_count_changed(out, field, changed);
  }
}

void import_say_changed(const char* given, const ImportChanged& changed, bool dry_run) {
  if (changed.values == 0) return;
  std::string seen;
  for (const auto& pair : changed.seen)
    seen += (seen.empty() ? "" : ", ") + field_value_change_words(pair.first, pair.second);
  const bool one = changed.values == 1;
  std::fprintf(stderr,
               "pelmo import: %s: %s %s a character that Shift-JIS holds only as another, and %s stored so: %s\n",
               given, done_count(changed.values).c_str(), one ? "value holds" : "values hold",
               dry_run ? (one ? "it would be" : "they would be") : (one ? "it is" : "they are"), seen.c_str());
}
