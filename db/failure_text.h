// The words both programs print when a table read or write fails: the file
// failed (it is not open, or a read or write went wrong), or the record asked
// for lies outside the table.  Each program decides which results it counts
// as which, and how the line ends.  Why macros: each program joins them with
// its own line end at compile time into one string literal.
#pragma once

#define DB_FILE_ERROR_WORDS "ファイルエラー"
#define DB_RECORD_ERROR_WORDS "レコードエラー"
