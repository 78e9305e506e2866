// The import: rows of a CSV, JSON Lines or SQLite file made into file
// records of a Pelmora database, all or nothing.  Replace and new check
// every row before anything is written (a first pass over the input), then
// read the rows again and write them (a second pass); append checks and
// writes in one pass, past the ends the headers count, and cuts both files
// back when a row is refused.  The input is never held in memory.  Standard
// input is first kept in a file of its own.
#pragma once
#include <string>

enum ImportMode {
  IMPORT_APPEND,   // after the last record, in place: memo texts, records, then the headers
  IMPORT_REPLACE,  // the rows become the file records: both files built beside and renamed over
  IMPORT_NEW,      // a new database: both files built beside and given the free names
  IMPORT_UPDATE,   // the rows change the records they name, in place (import_update.h)
};

struct ImportOptions {
  const char* table = nullptr;
  std::string input;  // "-": standard input (CSV and JSON Lines)
  int format = -1;    // ImportFormat; -1: from the input's name
  int mode = IMPORT_APPEND;
  bool dry_run = false;  // every check, nothing written
  // Replace: the input may lack columns that hold data, whose contents then
  // go (without it such an input is refused).
  bool drop_missing = false;
  // Update: rows without a record number are appended as new records
  // (without it such a row is refused).  Append: rows that carry an
  // export's record number or stamp are appended as new records (without
  // it the input is refused).
  bool add_new = false;
  // A changed FILESIZE, FILEDATE or FILETIME not in the form pelmo add
  // writes is refused (without it: stored, with a warning).
  bool strict = false;
  // New text takes the NEC forms of host/charset.h (a PC-9801 reads them)
  // instead of CP932's.
  bool nec_forms = false;
  char delimiter = ',';     // CSV: between values (',', ';' or a tab)
  bool cp932 = false;       // CSV, JSON Lines: the input is Shift-JIS (CP932)
  double wait_seconds = 0;  // how long to wait for a table in use
};

// Run the import; messages on standard error, the summary on standard
// output.  Returns the exit status: 0 done; 1 refused (a problem in the
// input, a check of the database) or failed, with the database as it was;
// 2 the database cannot be read.
int import_run(const ImportOptions& o);
// The named step (host/fault.h) of import_run where the writing begins:
// append's one pass, or the second pass of replace and new once every row
// is checked.
constexpr char IMPORT_STEP_WRITING[] = "import: writing";
