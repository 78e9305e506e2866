// A memo text too long for the export to hold converted at once (longer
// than EXPORT_MEMO_HELD bytes): read from the memo file and converted piece
// by piece (pelmo/record/memo_pieces.h), so that a text of any length goes
// out whole in the memory of one piece (pelmo/record/memo_span.h).
#pragma once
#include <cstdint>
#include <string>

#include "db/read_only.h"
#include "pelmo/cli/out_buffer.h"
#include "pelmo/read/export_text.h"
#include "pelmo/record/export_row.h"
#include "pelmo/record/memo_span.h"

using LongText = MemoSpan;

// The memo value of a CSV row: always quoted (a long text has line breaks,
// and so no look through it first), with the ' of spreadsheet_safe before
// a text that begins a formula.  Then the row's end.  Pre: the row's head
// (csv_row_head) is in out.  DB_OK, or DB_ERR_IO when the memo file cannot
// be read (out->failed tells of the output).
int long_text_csv(DbReadMemo* memo, LongText* t, bool spreadsheet_safe, OutBuffer* out);
// The memo value of a JSON Lines row, a string, then the row's end.  Pre
// and result as for long_text_csv (the head: jsonl_row_head).
int long_text_jsonl(DbReadMemo* memo, LongText* t, OutBuffer* out);
// The text converted into row's memo, up to most bytes of UTF-8: *cut is
// true when it holds more (the row then has its first pieces).  DB_OK, or
// DB_ERR_IO.
int long_text_held(DbReadMemo* memo, LongText* t, size_t most, ExportRow* row, bool* cut);
