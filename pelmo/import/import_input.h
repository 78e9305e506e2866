// The rows of an import's input, one at a time, in the three forms the
// export writes: CSV (RFC 4180, UTF-8, a byte order mark allowed, the first
// row the column names), JSON Lines (one object per line, its keys the
// column names) and SQLite (the table "records", its columns by name, rows
// in rowid order).  Nothing but one row and a read buffer is held, so the
// input can be read twice, once to check every row and once to write.  A
// CSV column the caller has no use for is read past (ImportInput::skip).
#pragma once
#include "pelmo/record/data_format.h"
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

enum ImportFormat { IMPORT_CSV = DATA_CSV, IMPORT_JSONL = DATA_JSONL, IMPORT_SQLITE = DATA_SQLITE };

// What a cell holds, with the kinds the three forms have.
enum CellKind {
  CELL_TEXT,     // text: a CSV value, a JSON or SQLite string
  CELL_INTEGER,  // a JSON number without fraction or exponent, an SQLite integer
  CELL_NUMBER,   // any other number (text holds it as written)
  CELL_TRUE,
  CELL_FALSE,
  CELL_NULL,
  CELL_OTHER,  // a JSON array or object, an SQLite blob
};
struct Cell {
  int column;  // index into ImportInput::columns
  int kind;
  std::string text;  // CELL_TEXT and CELL_NUMBER: UTF-8 as given
  int64_t integer;   // CELL_INTEGER
};

// One row: its cells (a reused vector: count of them are this row's).
struct ImportRow {
  std::vector<Cell> cells;
  int count = 0;
  // The row is not well formed (a CSV row of the wrong number of values, a
  // JSON line that is no object): problem says how, and the cells are not
  // to be used.
  std::string problem;
};

struct SqliteIn;
struct ImportInput {
  int format = IMPORT_CSV;
  int fd = -1;  // CSV, JSON Lines: the file layer's descriptor
  bool own_fd = false;
  std::string path;  // for SQLite
  // The column names met so far (CSV and SQLite: all of them from the
  // start; JSON Lines: each key as it first appears).
  std::vector<std::string> columns;
  int64_t rows = 0;  // data rows read since the start
  // The read buffer and where in it the reading stands.
  std::vector<char> buffer;
  size_t at = 0, end = 0;
  bool eof = false;
  int64_t consumed = 0;  // input bytes before buffer[0]
  std::string line;      // JSON Lines: the line being read
  // JSON Lines: the column of each key met, and for each column the line
  // (counted from 1 over both passes) that named it last, so that a name
  // twice on a line is found at once.
  std::unordered_map<std::string, int> key_columns;
  std::vector<int64_t> key_row;
  int64_t key_line = 0;
  SqliteIn* sqlite = nullptr;
  std::string error;  // why the input cannot be read on
  // Set before import_open.  CSV: the byte between values (a comma, a
  // semicolon, a tab).  CSV and JSON Lines: the input is Shift-JIS (CP932),
  // converted to UTF-8 as it is read (pelmo/import/import_encoding.h).
  char delimiter = ',';
  bool from_cp932 = false;
  // CSV, set at any time: by column, 1 for one whose values are read past
  // and kept in no cell (one the caller has no use for).
  std::vector<char> skip;
  std::vector<char> raw;     // the Shift-JIS bytes read
  int held_lead = -1;        // a lead byte whose second byte is still to come
  int64_t raw_consumed = 0;  // Shift-JIS bytes converted
};

// Open the input: a named file, or (fd >= 0, CSV and JSON Lines) a
// descriptor of the file layer that the input then owns.  For CSV the
// header row is read.  False with in->error set.
bool import_open(ImportInput* in, int format, const std::string& path, int fd);
// Back to the first data row (the second pass).  False with in->error set.
bool import_rewind(ImportInput* in);
// The next row: 1 with *row filled (maybe with row->problem set), 0 at the
// end of the input, -1 when the input cannot be read on (in->error).
int import_next(ImportInput* in, ImportRow* row);
void import_close(ImportInput* in);
