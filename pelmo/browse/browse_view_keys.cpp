// The keys that make the view anew: a filter taken off, the view built
// again from the file (after a reload or with the marked records shown or
// hidden), its filters and its sort made again.
#include <algorithm>

#include "pelmo/browse/actions.h"
#include "pelmo/browse/text/number_text.h"

// Take the last filter off; the sort of the view comes back with the level
// below unless it was sorted another way.
void act_unfilter(BrowseState* st) {
  if (st->view.levels.size() <= 1) return;
  const int32_t rec = view_current(st->view);
  const ViewSort sort = st->view.levels.back().sort;
  st->view.levels.pop_back();
  st->filters.pop_back();
  if (!view_find_record(&st->view, rec, browse_page(*st))) view_keep(&st->view, browse_page(*st));
  ViewLevel& level = st->view.levels.back();
  if (!(level.sort == sort) && sort.field < 0) {
    // Record order needs no work: the record numbers in order.
    std::sort(level.rows.begin(), level.rows.end());
    level.sort = sort;
    view_find_record(&st->view, rec, browse_page(*st));
  } else if (!(level.sort == sort)) {
    st->keep_rec = rec;
    act_order(st, WORK_SORT, BrowseQuery{}, sort.field, sort.descending);
  }
  act_say(st, st->view.levels.size() > 1 ? "filter: " + st->view.levels.back().filter : "no filter");
}

// Build the view anew from the file: the base, then each filter and the
// sort again; the cursor stays on its record.
void act_rebuild(BrowseState* st) {
  const int32_t rec = view_current(st->view);
  const ViewSort sort = st->view.levels.back().sort;
  std::vector<BrowseQuery> filters;
  filters.swap(st->filters);
  st->view = BrowseView{};
  st->view.levels.emplace_back();
  st->queue.clear();
  work_base(&st->work, st->source, st->show_marked);
  for (const BrowseQuery& q : filters) st->queue.push_back({WORK_FILTER, q, 0, false});
  if (sort.field >= 0) st->queue.push_back({WORK_SORT, BrowseQuery{}, sort.field, sort.descending});
  st->keep_rec = rec;
}

void act_reload(BrowseState* st) {
  std::string why;
  const std::string path = st->source.path;
  if (source_open(&st->source, path.c_str(), &why) != 0) {
    act_refuse(st, path + ": " + why);
    return;
  }
  st->read_only = st->asked_read_only || !st->source.may_write;
  st->changed_on_disk = false;
  st->form.memo_rec = 0;
  act_rebuild(st);
  act_say(st, "read again: " + text_number(st->source.last >= 3 ? st->source.last - 2 : 0) + " file records");
}
