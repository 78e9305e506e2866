// Work that looks at many records (building the base of the view, a search
// for the next match, a filter, the counts of a column, a sort), done a
// slice at a time so that the screen stays live: the browser runs a slice,
// looks for a key, shows how far it has come, and stops the work on Esc.
// Each kind reads the records in batches, in record order where the order
// does not matter, and looks at each record as it is to be (with the
// browser's changes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pelmo/browse/view/counts.h"
#include "pelmo/browse/data/pending.h"
#include "pelmo/browse/view/query.h"
#include "pelmo/browse/view/sort_order.h"
#include "pelmo/browse/data/source.h"
#include "pelmo/browse/view/view.h"

enum WorkKind {
  WORK_NONE,
  WORK_BASE,    // the file records (3 to last), marked ones too when asked
  WORK_FIND,    // the next (or previous) position of the view whose record passes the query
  WORK_FILTER,  // the rows of the view whose records pass the query
  WORK_COUNT,   // the values of one field over the view's records
  WORK_SORT,    // the view's rows ordered by one field
};

struct Work {
  WorkKind kind = WORK_NONE;
  int64_t done = 0, total = 0;  // records looked at, and of how many
  std::string failure;          // a read that failed ("" when none)
  BrowseQuery query;            // FIND, FILTER
  // BASE
  bool with_marked = false;
  int32_t next_rec = 0;
  std::vector<int32_t> rows;  // BASE and FILTER: the result; SORT: the rows in order
  // FIND: from the position after `from` on (before it, going back),
  // wrapping round; found: the position, or -1.
  int64_t from = 0;
  bool backward = false;
  int64_t found = -1;
  // FILTER, COUNT, SORT: the view's records in record order, and FILTER's
  // hits by record number.
  std::vector<int32_t> order;
  std::vector<uint64_t> hits;
  // COUNT
  int field = 0;
  CountTable counts;
  // SORT
  bool descending = false;
  std::vector<SortItem> items;
};

// Start a kind of work over the view (BASE needs none).
void work_base(Work* w, const BrowseSource& s, bool with_marked);
void work_find(Work* w, const BrowseView& v, const BrowseQuery& q, bool backward);
void work_filter(Work* w, const BrowseView& v, const BrowseQuery& q);
void work_count(Work* w, const BrowseView& v, int field);
void work_sort(Work* w, const BrowseView& v, int field, bool descending);

// Do up to `records` records more of the work.  True when the work is over
// (done, found, or failed with failure set); then its result stands in w.
bool work_step(Work* w, BrowseSource* s, const PendingEdits& p, const BrowseView& v, int64_t records);
