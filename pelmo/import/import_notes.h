// What an import says of the values it stores besides refusing them: a
// changed FILESIZE, FILEDATE or FILETIME that is not in the form pelmo add
// writes (a spreadsheet's 1,234 or 1993/01/02), named with its row and
// record.  Such a value is stored as given, since the fields are text that
// the format does not interpret; --strict refuses it instead.  And how many
// values it stores with a character that Shift-JIS holds only as another
// one (〜 as ～, − as －), which they then read back as.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pelmo/import/import_input.h"
#include "pelmo/import/import_row.h"

// The note of one value: the field (1 FILESIZE, 2 FILEDATE, 3 FILETIME) of
// out as converted from the row's cell of column, which a row n of the
// input gives for record (the record it changes or becomes).  Empty when
// the value is in the form.  "row 3 (record 17), FILEDATE: "1993/01/02" is
// not in the form pelmo add writes (YY-MM-DD)".
std::string import_status_form_note(int64_t n, int64_t record, const std::string& column, int field,
                                    const unsigned char* out_record);

// Note each FILESIZE, FILEDATE and FILETIME that the row gives (through the
// columns of c) and that is not in the form: of those whose bytes in out
// differ from the stored record's (flag and image), or of every one when
// stored is null (a new record).  Each note goes to *notes.
void import_note_status_forms(const ImportColumns& c, const std::vector<std::string>& columns, const ImportRow& row,
                              int64_t n, int64_t record, const ImportRecord& out, const unsigned char* stored,
                              ImportProblems* notes);

// Say the notes on standard error, for the table given: each shown one as a
// warning, then how many in all and that they are (dry_run: would be)
// stored as given.
void import_say_status_notes(const char* given, const ImportProblems& notes, bool dry_run);

// The values stored with characters that Shift-JIS holds only as others,
// and the first few such characters (each once), with what they became.
constexpr size_t IMPORT_CHANGES_SHOWN = 4;
struct ImportChanged {
  int64_t values = 0;
  std::vector<std::pair<uint32_t, uint32_t>> seen;
};
// Count field f of out (FILENAME .. FIELD_E, or LAYOUT_SOURCELIST_FIELD for
// its memo text) when its value holds such a character: a value the import
// writes as new.
void import_count_changed(const ImportRecord& out, int field, ImportChanged* changed);
// Count each value that the row gives (through the columns of c) and that
// goes into the record as new: of those whose bytes in out differ from the
// stored record's (flag and image, its memo text text), or of every one
// when stored is null.
void import_count_changed_row(const ImportColumns& c, const ImportRow& row, const ImportRecord& out,
                              const unsigned char* stored, const std::string& text, ImportChanged* changed);
// Say on standard error how many values were (dry_run: would be) stored so,
// and the characters seen.
void import_say_changed(const char* given, const ImportChanged& changed, bool dry_run);
