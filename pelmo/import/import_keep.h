// A row's values that say what the stored record says keep the stored
// bytes: a value or memo text that converts to another form of the text the
// export gave for it (a character with two Shift-JIS forms, a byte without
// a Unicode form shown as its nearest character, a memo's lone CR or LF)
// is the stored one, so an export imported back gives every byte back.
#pragma once
#include <cstdint>
#include <string>

#include "db/layout.h"
#include "pelmo/import/import_input.h"
#include "pelmo/import/import_row.h"

// True when a memo text given in UTF-8 is the stored text (Shift-JIS
// without its 1Ah) as the export gave it.  Line ends are compared as
// lines: CR LF, a lone LF and a lone CR are each one line end.  Why: a
// spreadsheet reads a lone CR as a line break and saves it as LF, and a
// text whose lines are the same is the stored one.
bool import_same_memo_text(const std::string& stored, const std::string& given);

// The same comparison for a stored text too long to hold: the given text
// first, then the stored text piece by piece, in order, as
// memo_piece_convert makes it (UTF-8 with CR LF as LF; pelmo/record/
// memo_pieces.h), then the end, which tells whether they are the same.
struct ImportTextMatch {
  std::string given;     // the given text, every line end as LF
  size_t at = 0;         // its bytes that the pieces so far matched
  bool same = true;      // false once they differ
  bool cr_held = false;  // the pieces so far end with a CR
};
void import_text_match_begin(ImportTextMatch* m, const std::string& given);
// False once the texts are known to differ (the rest need not come).
bool import_text_match_piece(ImportTextMatch* m, const char* utf8, size_t n);
bool import_text_match_end(ImportTextMatch* m);

// s without the spaces at its end: a value as the export gives it (the
// export cuts a field's trailing spaces).
std::string import_trailing_spaces_cut(std::string s);

// The record number a cell gives: 0 when it is empty, -1 when it is no
// record number.
int64_t import_record_number(const Cell& cell);

// For each column of the row (the fields, deleted and memo that c maps),
// put the stored form into out where the row's value is the stored text:
// stored is the record (flag and image), text its memo text (Shift-JIS
// without the 1Ah).  Pre: out converted from the row (import_convert).
void import_keep_stored(const ImportColumns& c, const ImportRow& row, const unsigned char* stored,
                        const std::string& text, ImportRecord* out);
