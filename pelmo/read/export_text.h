// The two text formats of the export.
//   CSV (RFC 4180): a header row of the column names, then one row per
//   record; rows end in CR LF; a value that holds a comma, a quote, CR or LF
//   is quoted, its quotes doubled.  The first column, "record", is the
//   record number, the second, "stamp", the record's stamp; the deletion
//   mark is "*" or empty, or true or false.  A
//   blank value is an empty cell.
//   JSON Lines: one object per record, "record" (its number), "stamp" and the column
//   names as keys; the mark true or false, FILESIZE a number when it is one,
//   and a blank value (or an empty memo text) null.
#pragma once
#include <string>

#include "pelmo/record/export_row.h"

// How CSV values are written.
struct CsvStyle {
  bool with_memo = true;
  bool spreadsheet_safe = false;  // a ' before a value that begins with = + - @, a tab or CR
  bool bool_words = false;        // the mark as true or false
};

// True when a spreadsheet takes a cell that begins with this byte for a
// formula (or drops the byte): = + - @, a tab, CR.
bool csv_formula_start(char c);
// True when one of the row's cut fields begins with such a byte (then the
// row is not written as plain with spreadsheet_safe).
bool csv_row_has_formula_start(const ExportRow& row);

void csv_header(const std::string names[EXPORT_COLUMNS], const CsvStyle& style, std::string* out);
// Pre: the row's fields are cut, and converted (joined when the row is
// plain); with spreadsheet_safe a plain row has no value that begins a
// formula.
void csv_row(const ExportRow& row, const CsvStyle& style, std::string* out);
// keys: the column names already written as JSON strings with their colon.
void jsonl_keys(const std::string names[EXPORT_COLUMNS], std::string keys[EXPORT_COLUMNS]);
void jsonl_row(const ExportRow& row, const std::string keys[EXPORT_COLUMNS], bool with_memo, std::string* out);

// A row whose memo text is written piece by piece (a text too long to hold
// at once): the row as csv_row or jsonl_row writes it up to its memo value
// (with the memo: the comma before it, or the memo's key), then the pieces,
// then the row's end.  Pre: as for csv_row.
void csv_row_head(const ExportRow& row, const CsvStyle& style, std::string* out);
void jsonl_row_head(const ExportRow& row, const std::string keys[EXPORT_COLUMNS], bool with_memo, std::string* out);
// A piece of a quoted CSV value (UTF-8), its quotes doubled.
void csv_quoted_piece(const char* s, size_t n, std::string* out);
