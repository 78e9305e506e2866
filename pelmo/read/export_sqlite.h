// The SQLite form of the export: one database file with the table
// "records" (the record number as its rowid and as its first column
// "record", the record's stamp as "stamp", the columns of the export; "deleted" 0 or 1, FILESIZE an
// integer when it is a number, a blank value or an empty memo text NULL)
// and the full-text index "records_fts" over the five free fields and
// the memo text (FTS5, trigram tokenizer, so that Japanese words are found
// without word breaks; a query needs at least three characters), and the
// view "records_text" (record, text: those six values, one per line) for
// LIKE searches of shorter words.  Triggers keep the index in step with an
// INSERT, UPDATE or DELETE on "records" made afterwards, so that the file
// serves as a live database; "record" may be NULL in a row inserted so.
#pragma once
#include <string>

#include "pelmo/record/export_row.h"

struct sqlite3;
struct sqlite3_stmt;

struct SqliteOut {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* index = nullptr;  // the row's entry in the full-text index
  bool with_memo = false;
  // The triggers that keep the index in step with later changes of the
  // table, made when the rows are in (sqlite_begin writes them here).
  std::string triggers;
  std::string error;  // what failed, for the message
};

// Open the new, empty file at path (never through a symbolic link), make
// the table and start one transaction.  False with out->error set.
bool sqlite_begin(SqliteOut* out, const char* path, const std::string names[EXPORT_COLUMNS], bool with_memo);
bool sqlite_row(SqliteOut* out, const ExportRow& row);
// Commit and close.  False with out->error set.
bool sqlite_finish(SqliteOut* out);
// Close without finishing (after a failure).
void sqlite_abandon(SqliteOut* out);
