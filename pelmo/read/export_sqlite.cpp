#include "pelmo/read/export_sqlite.h"

#include <sqlite3.h>

namespace {

// An SQL identifier in double quotes, its quotes doubled.
std::string quoted(const std::string& name) {
  std::string q = "\"";
  for (char c : name) {
    if (c == '"') q.push_back('"');
    q.push_back(c);
  }
  q.push_back('"');
  return q;
}

bool run(SqliteOut* out, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(out->db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  out->error = message ? message : sqlite3_errmsg(out->db);
  sqlite3_free(message);
  return false;
}

bool fail(SqliteOut* out) {
  out->error = sqlite3_errmsg(out->db);
  return false;
}

}  // namespace

bool sqlite_begin(SqliteOut* out, const char* path, const std::string names[EXPORT_COLUMNS], bool with_memo) {
  out->with_memo = with_memo;
  if (sqlite3_open_v2(path, &out->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
    out->error = out->db ? sqlite3_errmsg(out->db) : "out of memory";
    return false;
  }
  // Why no journal: the file is new and only put under its name when it is
  // whole, so there is nothing a journal could bring back.
  if (!run(out,
           "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE; PRAGMA cache_size=-65536;"))
    return false;
  const int columns = with_memo ? EXPORT_COLUMNS : EXPORT_COLUMNS - 1;
  // The record number stands as the rowid and as the first column, so that
  // SELECT * shows it.
  // Why record may be NULL: a row a user inserts without it is a new record
  // for an import.
  std::string table = "CREATE TABLE records(record INTEGER, stamp TEXT";
  std::string insert = "INSERT INTO records(rowid, record, stamp";
  std::string values = ") VALUES(?, ?, ?";
  for (int i = 0; i < columns; ++i) {
    table += ", ";
    // Why FILESIZE has no declared type: a column of INTEGER affinity would
    // turn a size kept as text ("1    ", "00042") into a number.
    const char* type = i == 0 ? " INTEGER NOT NULL DEFAULT 0" : i == 1 + EXPORT_SIZE_FIELD ? "" : " TEXT";
    table += quoted(names[i]) + type;
    insert += ", " + quoted(names[i]);
    values += ", ?";
  }
  table += ");";
  // The index holds the five free fields and the memo text; its rows are
  // added with the table's, so the run's progress covers the indexing too.
  std::string fts = "CREATE VIRTUAL TABLE records_fts USING fts5(";
  std::string index = "INSERT INTO records_fts(rowid";
  std::string index_values = ") VALUES(?";
  for (int i = 5; i < columns; ++i) {
    fts += (i > 5 ? ", " : "") + quoted(names[i]);
    index += ", " + quoted(names[i]);
    index_values += ", ?";
  }
  // The content table is named in double quotes: that is how sqlite-utils and
  // the tools like it recognise the index of a table.
  fts += ", content=\"records\", content_rowid='rowid', tokenize='trigram');";
  // Words of one or two characters are shorter than a trigram: the view
  // gives each record's free fields and memo text as one text, one per line,
  // for LIKE, which finds them by reading every row.
  std::string view = "CREATE VIEW records_text AS SELECT record, ";
  for (int i = 5; i < columns; ++i)
    view += (i > 5 ? " || char(10) || coalesce(" : "coalesce(") + quoted(names[i]) + ", '')";
  view += " AS text FROM records;";
  // The triggers of an external-content index: a row's old values leave the
  // index and its new ones enter it.  Why made at the end: the export adds
  // each row's entry itself, and a trigger would add it twice.
  std::string old_values = "'delete', old.rowid", new_values = "new.rowid", index_columns = "records_fts, rowid";
  std::string columns_only = "rowid";
  for (int i = 5; i < columns; ++i) {
    old_values += ", old." + quoted(names[i]);
    new_values += ", new." + quoted(names[i]);
    index_columns += ", " + quoted(names[i]);
    columns_only += ", " + quoted(names[i]);
  }
  const std::string add = "INSERT INTO records_fts(" + columns_only + ") VALUES(" + new_values + ");";
  const std::string drop = "INSERT INTO records_fts(" + index_columns + ") VALUES(" + old_values + ");";
  out->triggers = "CREATE TRIGGER records_fts_insert AFTER INSERT ON records BEGIN " + add + " END;" +
                  "CREATE TRIGGER records_fts_delete AFTER DELETE ON records BEGIN " + drop + " END;" +
                  "CREATE TRIGGER records_fts_update AFTER UPDATE ON records BEGIN " + drop + " " + add + " END;";
  if (!run(out, table) || !run(out, fts) || !run(out, view) || !run(out, "BEGIN;")) return false;
  if (sqlite3_prepare_v2(out->db, (insert + values + ")").c_str(), -1, &out->insert, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(out->db, (index + index_values + ")").c_str(), -1, &out->index, nullptr) != SQLITE_OK) {
    return fail(out);
  }
  return true;
}

bool sqlite_row(SqliteOut* out, const ExportRow& row) {
  sqlite3_stmt* s = out->insert;
  sqlite3_bind_int64(s, 1, row.record);
  sqlite3_bind_int64(s, 2, row.record);
  sqlite3_bind_text(s, 3, row.stamp, static_cast<int>(RECORD_STAMP_LENGTH), SQLITE_STATIC);
  sqlite3_bind_int(s, 4, row.deleted ? 1 : 0);
  for (int i = 0; i < EXPORT_TEXT_FIELDS; ++i) {
    const int at = 5 + i;
    if (i == EXPORT_SIZE_FIELD && row.size_is_number) {
      sqlite3_bind_int64(s, at, row.size);
    } else if (row_length(row, i) == 0) {
      sqlite3_bind_null(s, at);
    } else {
      sqlite3_bind_text(s, at, row_value(row, i), static_cast<int>(row_length(row, i)), SQLITE_STATIC);
    }
  }
  if (out->with_memo && row.memo_length == 0) {
    sqlite3_bind_null(s, 5 + EXPORT_TEXT_FIELDS);
  } else if (out->with_memo) {
    sqlite3_bind_text64(s, 5 + EXPORT_TEXT_FIELDS, row.memo.data, row.memo_length, SQLITE_STATIC, SQLITE_UTF8);
  }
  int r = sqlite3_step(s);
  sqlite3_reset(s);
  if (r != SQLITE_DONE) return fail(out);
  sqlite3_stmt* x = out->index;
  sqlite3_bind_int64(x, 1, row.record);
  for (int i = 4; i < EXPORT_TEXT_FIELDS; ++i) {
    sqlite3_bind_text(x, i - 2, row_value(row, i), static_cast<int>(row_length(row, i)), SQLITE_STATIC);
  }
  if (out->with_memo) {
    sqlite3_bind_text64(x, EXPORT_TEXT_FIELDS - 2, row.memo.data ? row.memo.data : "", row.memo_length, SQLITE_STATIC,
                        SQLITE_UTF8);
  }
  r = sqlite3_step(x);
  sqlite3_reset(x);
  return r == SQLITE_DONE || fail(out);
}

bool sqlite_finish(SqliteOut* out) {
  sqlite3_finalize(out->insert);
  sqlite3_finalize(out->index);
  out->insert = out->index = nullptr;
  if (!run(out, out->triggers) || !run(out, "COMMIT;")) return false;
  const int r = sqlite3_close(out->db);
  out->db = nullptr;
  if (r != SQLITE_OK) {
    out->error = "the database file could not be closed";
    return false;
  }
  return true;
}

void sqlite_abandon(SqliteOut* out) {
  sqlite3_finalize(out->insert);
  sqlite3_finalize(out->index);
  out->insert = out->index = nullptr;
  sqlite3_close(out->db);
  out->db = nullptr;
}
