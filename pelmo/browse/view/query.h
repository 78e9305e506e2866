// What a search or a filter looks for: a word found in the fields and the
// memo texts by the matcher of pelmo search (by whole Shift-JIS characters,
// ASCII letters without case, full-width letters and digits as their ASCII
// forms when asked), or a field holding exactly one value (a value picked
// from a column's counts).
#pragma once
#include <string>

#include "pelmo/browse/data/pending.h"
#include "pelmo/browse/data/source.h"
#include "pelmo/read/text_match.h"

enum QueryScope {
  QUERY_EVERYWHERE,  // the nine text fields and the memo text
  QUERY_FIELDS,      // the fields alone
  QUERY_MEMO,        // the memo text alone
};

enum QueryKind { QUERY_WORD, QUERY_VALUE };

struct BrowseQuery {
  QueryKind kind = QUERY_WORD;
  std::string word;  // WORD: Shift-JIS, whole characters
  bool fold_width = false;
  QueryScope scope = QUERY_EVERYWHERE;
  TextMatcher matcher;
  int field = 0;      // VALUE: the field, and its value without the
  std::string value;  // trailing spaces (Shift-JIS)
};

// Make the matcher for q.word (q.kind WORD): false when the word is empty
// or ends with half a character.
bool query_prepare(BrowseQuery* q);
// Make q a VALUE query: field holds value (its trailing spaces aside).
void query_value(BrowseQuery* q, int field, const std::string& value);

// The value of field in a record (flag and image) as the grid shows it and
// the counts count it: the field cut at its place, trailing spaces cut.
std::string query_field_value(const unsigned char* rec, int field);

// Whether record rec, whose bytes as shown are `shown` (its change when it
// has one), passes q: 1 yes, 0 no, -1 the memo file could not be read.  A
// memo text given in the browser is looked at in place of the stored one.
int query_test(const BrowseQuery& q, BrowseSource* s, const PendingRecord* change, const unsigned char* shown);

// The query in words for the status line: the word in UTF-8, or
// "CAPTION = value".
std::string query_describe(const BrowseQuery& q, const BrowseSource& s);
