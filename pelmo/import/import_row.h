// One input row made into a file record: the columns taken by name, each
// value converted to the Shift-JIS bytes of its field, the memo text with
// CR LF line ends, and every problem of the row said precisely.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "db/layout.h"
#include "host/charset.h"
#include "pelmo/record/field_name.h"
#include "pelmo/import/import_input.h"

// The problems found so far: the first few in words, and how many in all.
constexpr size_t IMPORT_PROBLEMS_SHOWN = 50;
struct ImportProblems {
  std::vector<std::string> shown;
  int64_t count = 0;
};
void import_problem(ImportProblems* p, const std::string& text);

// What each input column stands for (field_name_find of its name).
struct ImportColumns {
  FieldNames names;
  std::vector<int> field;  // by input column
  int format = IMPORT_CSV;
  int forms = SJIS_FORMS_CP932;  // the Shift-JIS forms new text takes (host/charset.h)
};
// Take the input's columns from field.size() on (JSON Lines meets its keys
// row by row).  A name that names no field, or a second column for a field,
// is a problem ("the column "X" names no field; it could be: A, B").  False
// when any was found; row > 0 names the row where the name appeared.
bool import_map_columns(ImportColumns* c, const std::vector<std::string>& columns, int64_t row, ImportProblems* p);

// A file record made from a row.
struct ImportRecord {
  unsigned char record[LAYOUT_RECORD_LENGTH];  // the flag and the image; SOURCELIST blank
  std::string memo;                            // Shift-JIS, without its 1Ah
  bool deleted;
  // Of each value (by field: FILENAME .. FIELD_E, then SOURCELIST for the
  // memo text) the first character stored as another one
  // (FieldValueChange of pelmo/record/field_value.h); from 0: none.
  uint32_t changed_from[LAYOUT_FIELD_COUNT], changed_to[LAYOUT_FIELD_COUNT];
  bool any_changed;  // some value has such a character
};
// Convert row number n (data rows from 1).  Missing columns give blank
// fields (and an active record, an empty memo text).  False when the row
// has a problem (each one added to p).
bool import_convert(const ImportColumns& c, const std::vector<std::string>& columns, int64_t n, const ImportRow& row,
                    ImportRecord* out, ImportProblems* p);

// Convert again, as an edit of a stored record, one cell of row n that
// import_convert took into out for a field (FILENAME .. FIELD_E) or the
// memo text (LAYOUT_SOURCELIST_FIELD): the value keeps what it leaves
// alone of the stored one.  A field's character with two Shift-JIS codes
// takes the one the stored field gives it (stored: the record, flag and
// image; field_value_to_sjis_kept of pelmo/record/kept_forms.h); a memo
// text is made as an edit of text (Shift-JIS without the 1Ah;
// memo_from_utf8_edit of pelmo/record/memo_text.h), its unchanged lines
// keeping their bytes.  False when the cell has a problem (added to p).
bool import_convert_edit(const ImportColumns& c, const std::vector<std::string>& columns, int64_t n, const Cell& cell,
                         int field, const unsigned char* stored, const std::string& text, ImportRecord* out,
                         ImportProblems* p);
