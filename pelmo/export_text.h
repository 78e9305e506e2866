// The two text formats of the export.
//   CSV (RFC 4180): a header row of the column names, then one row per
//   record; rows end in CR LF; a value that holds a comma, a quote, CR or LF
//   is quoted, its quotes doubled.  The first column, "record", is the
//   record number; the deletion mark is "*" or empty.
//   JSON Lines: one object per record, "record" (its number) and the column
//   names as keys; the mark true or false, FILESIZE a number when it is one
//   (null when blank).
#pragma once
#include <string>

#include "pelmo/export_row.h"

void csv_header(const std::string names[EXPORT_COLUMNS], bool with_memo, std::string* out);
void csv_row(const ExportRow& row, bool with_memo, std::string* out);
// keys: the column names already written as JSON strings with their colon.
void jsonl_keys(const std::string names[EXPORT_COLUMNS], std::string keys[EXPORT_COLUMNS]);
void jsonl_row(const ExportRow& row, const std::string keys[EXPORT_COLUMNS], bool with_memo, std::string* out);
