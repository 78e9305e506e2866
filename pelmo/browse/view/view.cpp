/*
 * Moves the cursor and the page over the rows of the view's top level. The moves set their
 * positions freely and end in view_keep, which brings cursor and top back inside the rows, so a
 * caller may pass a position out of range.
 */
#include "pelmo/browse/view/view.h"

#include <algorithm>

// The reference points into the top level, so changing the levels can leave it dangling.
const std::vector<int32_t>& view_rows(const BrowseView& v) {
  static const std::vector<int32_t> none;
  return v.levels.empty() ? none : v.levels.back().rows;
}

int64_t view_size(const BrowseView& v) { return static_cast<int64_t>(view_rows(v).size()); }

int32_t view_current(const BrowseView& v) {
  const std::vector<int32_t>& rows = view_rows(v);
  return v.cursor >= 0 && v.cursor < static_cast<int64_t>(rows.size()) ? rows[static_cast<size_t>(v.cursor)] : 0;
}

void view_keep(BrowseView* v, int page) {
  const int64_t n = view_size(*v);
  if (page < 1) page = 1;
  v->cursor = std::clamp<int64_t>(v->cursor, 0, n > 0 ? n - 1 : 0);
  if (v->cursor < v->top) v->top = v->cursor;
  // With top 0, page 20 and cursor 25, top becomes 6 and the cursor stands on the last line.
  if (v->cursor >= v->top + page) v->top = v->cursor - page + 1;
  // No empty lines below the last row while rows above are hidden.
  v->top = std::clamp<int64_t>(v->top, 0, std::max<int64_t>(0, n - page));
}

void view_move(BrowseView* v, int64_t delta, int page) {
  v->cursor += delta;
  view_keep(v, page);
}

void view_go(BrowseView* v, int64_t at, int page) {
  v->cursor = at;
  view_keep(v, page);
}

void view_page(BrowseView* v, int direction, int page) {
  const int64_t line = v->cursor - v->top;
  v->top += static_cast<int64_t>(direction) * page;
  v->cursor = v->top + line;
  const int64_t n = view_size(*v);
  if (v->cursor >= n) v->cursor = n - 1;
  if (v->cursor < 0) v->cursor = 0;
  // At the end of the rows the cursor's line gives way: with 50 rows, page 20, top 20 and cursor
  // 25, a page down gives cursor 45 and top 30, not 40.
  v->top = std::clamp<int64_t>(v->top, 0, std::max<int64_t>(0, n - page));
  view_keep(v, page);
}

bool view_find_record(BrowseView* v, int32_t rec, int page) {
  const std::vector<int32_t>& rows = view_rows(*v);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == rec) {
      view_go(v, static_cast<int64_t>(i), page);
      return true;
    }
  }
  return false;
}
