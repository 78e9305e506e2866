// The export of a Pelmora table's file records (from record 3 on) as CSV,
// JSON Lines or an SQLite database, in UTF-8.
#pragma once
#include "pelmo/record/data_format.h"
#include <string>

// A memo text of up to this many bytes is converted at once; a longer one
// goes out piece by piece (pelmo/read/export_long.h), whole, whatever its
// length.
constexpr long EXPORT_MEMO_HELD = 1 << 20;
// How much of a damaged text goes out: one without an end mark before the
// next text a record names, or one that runs through a hole of a sparse
// memo file before its end mark, is cut after this many bytes (or where the
// next text begins), with a warning.
constexpr long EXPORT_MEMO_CUT = 1 << 20;

enum ExportFormat { EXPORT_CSV = DATA_CSV, EXPORT_JSONL = DATA_JSONL, EXPORT_SQLITE = DATA_SQLITE };

// The named steps of an export to a file (host/fault.h), in their order:
// its output made (nameless, or under its work name), a batch of records
// written (once a batch), the output whole and forced to the disk, the
// nameless output given a work name (with --force over a file), the output
// under its name.
constexpr char EXPORT_STEP_MADE[] = "export: output made";
constexpr char EXPORT_STEP_WRITING[] = "export: a batch written";
constexpr char EXPORT_STEP_FORCED[] = "export: output on the disk";
constexpr char EXPORT_STEP_WORK_NAMED[] = "export: work name given";
constexpr char EXPORT_STEP_NAMED[] = "export: output named";

struct ExportOptions {
  const char* table = nullptr;
  int format = EXPORT_CSV;
  std::string out;                // "-": standard output (CSV and JSON Lines only)
  bool no_memo = false;           // leave the memo column out (the memo file is not read)
  bool deleted = false;           // export records marked as deleted too
  bool bom = false;               // CSV begins with a UTF-8 byte order mark
  bool force = false;             // an existing output name is replaced
  double wait_seconds = 0;        // how long to wait for a table in use
  bool strict = false;            // a warning makes the exit status 1
  bool spreadsheet_safe = false;  // CSV: a value a spreadsheet would take for a formula gets a ' before it
  bool bool_words = false;        // CSV: the deletion mark as true or false instead of * or empty
};

// The output name when none is given: the table's name with its extension
// (or, without one, its end) replaced by .csv, .jsonl or .sqlite.
std::string export_default_out(const char* table, int format);

// Run the export; messages go to standard error, and, when standard error
// is a terminal, one line at the end that says how many records went where.
// Returns the exit status: 0 done; 1 the output exists (without force),
// could not be written, the table is in use by another process (a writer
// holds its lock), the table is cut short (its whole records are exported),
// or with strict a record gave a warning; 2 the table or memo
// file cannot be read or is no Pelmora table.
int export_run(const ExportOptions& o);
