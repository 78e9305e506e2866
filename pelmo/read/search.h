// The search of a Pelmora table's file records (record 3 on) for a word in
// their text fields and memo texts, by whole Shift-JIS characters.
#pragma once
#include <string>
#include <vector>

#include "db/read_only.h"
#include "pelmo/read/text_match.h"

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

// The text fields of a stored record (flag and image) that hold the word,
// bit i for field i (0 FILENAME .. 8 FIELD_E): the fields cut as the export
// cuts them, a match wholly inside a field's value (its trailing spaces
// aside).
unsigned search_record_fields(const TextMatcher& m, const unsigned char* stored);

// What search_record_memo found.
enum SearchMemoResult {
  SEARCH_MEMO_NO,       // the text does not hold the word, or the record has none
  SEARCH_MEMO_YES,      // it does
  SEARCH_MEMO_DAMAGED,  // the pointer or the text is damaged: not searched
  SEARCH_MEMO_FAILED,   // the memo file could not be read
};
// Whether the memo text that the stored record names holds the word: the
// held bytes and the end of the text looked for in one pass where they can
// be.
SearchMemoResult search_record_memo(const TextMatcher& m, DbReadMemo* memo, const unsigned char* stored);
