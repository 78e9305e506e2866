// The records the grid shows, in the order it shows them, and where the
// cursor and the top of the page stand.  The view is a stack: the base (the
// file records, with or without the marked ones) and above it one level per
// filter, each the rows of the level below that pass it, in their order.
// A sort orders the top level; the file is never reordered.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// How a level is ordered: by record number, or by one field up or down.
struct ViewSort {
  int field = -1;  // -1: record order; 0 FILENAME .. 8 FIELD_E
  bool descending = false;
  bool operator==(const ViewSort&) const = default;
};

struct ViewLevel {
  std::vector<int32_t> rows;  // record numbers
  std::string filter;         // UTF-8, for the status line ("" for the base)
  ViewSort sort;
};

struct BrowseView {
  std::vector<ViewLevel> levels;  // levels[0] is the base
  int64_t cursor = 0;             // position in the top level's rows
  int64_t top = 0;                // position shown on the first line
};

const std::vector<int32_t>& view_rows(const BrowseView& v);
int64_t view_size(const BrowseView& v);
// The record under the cursor, or 0 when the view is empty.
int32_t view_current(const BrowseView& v);

// Move the cursor by delta positions, or to position at (kept inside the
// rows), and the page of page lines so that the cursor stands in it.
void view_move(BrowseView* v, int64_t delta, int page);
void view_go(BrowseView* v, int64_t at, int page);
// Scroll the page by a page; the cursor keeps its line on the screen.
void view_page(BrowseView* v, int direction, int page);
// After the rows or the page size changed: cursor and page kept inside.
void view_keep(BrowseView* v, int page);
// Put the cursor on record rec when the view holds it; false when not.
bool view_find_record(BrowseView* v, int32_t rec, int page);
