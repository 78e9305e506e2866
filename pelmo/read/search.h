// The search of a Pelmora table's file records (record 3 on) for a word in
// their text fields and memo texts, by whole Shift-JIS characters.
#pragma once
#include <string>
#include <vector>

struct SearchOptions {
  const char* table = nullptr;
  std::string word;                 // Shift-JIS, whole characters, no CR or LF
  std::vector<std::string> fields;  // the --field names as given; none: every field and the memo
  bool memo_only = false;
  bool json = false;
  bool deleted = false;     // search records marked as deleted too
  bool fold_width = false;  // full-width letters and digits match their ASCII forms
  double wait_seconds = 0;  // how long to wait for a table in use
};

// Run the search: one line of output per field and per memo line that holds
// the word, in record order; messages go to standard error.  Both files are
// opened for reading only.  Returns the exit status: 0 something found, 1
// nothing found, 2 the database cannot be read, a --field names no field, or
// the output cannot be written.
int search_run(const SearchOptions& o);
