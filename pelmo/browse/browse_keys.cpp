// What each key does on each screen of the browser (the line at the bottom
// has its own file, browse_prompt.cpp).
#include <algorithm>

#include "pelmo/browse/actions.h"
#include "pelmo/browse/text/number_text.h"

namespace {

int page(const BrowseState& st) { return browse_page(st); }

// The cursor of a list moved by delta lines, or to line delta.
void list_move(ListState* l, int64_t size, int64_t delta, int lines, bool to) {
  l->cursor = to ? delta : l->cursor + delta;
  l->cursor = std::clamp<int64_t>(l->cursor, 0, size > 0 ? size - 1 : 0);
  if (l->cursor < l->top) l->top = l->cursor;
  if (l->cursor >= l->top + lines) l->top = l->cursor - lines + 1;
}

// The record an action of the conflicts screen or the form acts on.
int32_t conflict_target(const BrowseState& st) {
  if (st.screen == ON_FORM) return view_current(st.view);
  const std::vector<int32_t> recs = act_conflicts(st);
  return st.conflicts_list.cursor < static_cast<int64_t>(recs.size())
             ? recs[static_cast<size_t>(st.conflicts_list.cursor)]
             : 0;
}

// Move the cursor of the screen shown: in a list, in the memo pane, among
// the form's fields or the records.  a is one of ACT_UP to ACT_LAST.
void move_cursor(BrowseState* st, BrowseAction a) {
  const int lines = page(*st);
  ListState* list = st->screen == ON_COUNTS ? &st->counts_list
                    : st->screen == ON_HELP ? &st->help_list
                                            : &st->conflicts_list;
  const int64_t list_size = st->screen == ON_COUNTS ? static_cast<int64_t>(st->counts.entries.size())
                            : st->screen == ON_HELP ? static_cast<int64_t>(browse_help_lines().size())
                                                    : static_cast<int64_t>(act_conflicts(*st).size());
  const bool in_list = st->screen == ON_COUNTS || st->screen == ON_HELP || st->screen == ON_CONFLICTS;
  const bool pane = st->screen == ON_FORM && st->form.memo_pane;
  const int memo_lines = browse_memo_page(*st);
  const int64_t memo_last = std::max<int64_t>(0, static_cast<int64_t>(st->form.lines.size()) - memo_lines);
  if (a == ACT_FIRST || a == ACT_LAST) {
    if (in_list) {
      list_move(list, list_size, a == ACT_FIRST ? 0 : list_size - 1, lines, true);
    } else if (pane) {
      st->form.memo_top = a == ACT_FIRST ? 0 : memo_last;
    } else {
      view_go(&st->view, a == ACT_FIRST ? 0 : view_size(st->view) - 1, lines);
    }
    return;
  }
  const bool by_page = a == ACT_PAGE_UP || a == ACT_PAGE_DOWN;
  const int d = a == ACT_UP || a == ACT_PAGE_UP ? -1 : 1;
  if (in_list) {
    list_move(list, list_size, by_page ? d * lines : d, lines, false);
  } else if (pane) {
    st->form.memo_top = std::clamp<int64_t>(st->form.memo_top + (by_page ? d * memo_lines : d), 0, memo_last);
  } else if (st->screen == ON_FORM) {
    // In the form a line moves among the fields, a page to the next record.
    if (by_page) {
      view_move(&st->view, d, lines);
    } else {
      st->form.field = std::clamp(st->form.field + d, 0, FORM_FIELDS - 1);
    }
  } else if (by_page) {
    view_page(&st->view, d, lines);
  } else {
    view_move(&st->view, d, lines);
  }
}

// Enter: a value of the counts filters to its records, a record of the
// conflicts or of the grid opens in the form.
void open_here(BrowseState* st) {
  const int lines = page(*st);
  if (st->screen == ON_COUNTS) {
    if (act_busy(st) || st->counts.entries.empty()) return;
    const CountEntry& e = st->counts.entries[static_cast<size_t>(st->counts_list.cursor)];
    BrowseQuery q;
    query_value(&q, st->counts_field, std::string(counts_value(st->counts, e)));
    st->screen = ON_GRID;
    act_order(st, WORK_FILTER, q, 0, false);
  } else if (st->screen == ON_CONFLICTS) {
    const int32_t rec = conflict_target(*st);
    if (rec && view_find_record(&st->view, rec, lines)) {
      st->screen = ON_FORM;
      st->form = FormState{};
    } else if (rec) {
      act_refuse(st, "record " + std::to_string(rec) + " is not among the records shown");
    }
  } else if (view_current(st->view) != 0) {
    st->screen = ON_FORM;
    const int field = st->columns.current;
    st->form = FormState{};
    st->form.field = field;
  }
}

// Esc: back from the keys or the form to where it came from; on the grid,
// the last filter goes.
void go_back(BrowseState* st) {
  const int lead = browse_lead(*st);
  if (st->screen == ON_HELP) {
    st->screen = st->back_to;
  } else if (st->screen == ON_GRID) {
    if (!act_busy(st)) act_unfilter(st);
  } else {
    if (st->screen == ON_FORM) {
      st->columns.current = st->form.field;
      columns_follow(&st->columns, st->cols, lead);
    }
    st->screen = ON_GRID;
  }
}

// o and t on a record in conflict: keep this browser's change, or take the
// other program's.
void resolve_conflict(BrowseState* st, BrowseAction a) {
  const int lines = page(*st);
  const int32_t rec = conflict_target(*st);
  const PendingRecord* r = rec ? pending_find(st->pending, rec) : nullptr;
  if (!r || !r->conflict) {
    act_refuse(st, "this record is not in conflict");
    return;
  }
  if (a == ACT_KEEP_MINE) {
    pending_keep_mine(&st->pending, rec);
    act_say(st, "record " + std::to_string(rec) + ": your change stays; the next save writes it");
  } else {
    pending_take_theirs(&st->pending, rec);
    act_say(st, "record " + std::to_string(rec) + ": your change is dropped");
  }
  st->form.memo_rec = 0;
  if (st->screen == ON_CONFLICTS) {
    list_move(&st->conflicts_list, static_cast<int64_t>(act_conflicts(*st).size()), 0, lines, false);
    if (pending_conflicts(st->pending) == 0) st->screen = ON_GRID;
  }
}

BrowseRequest act(BrowseState* st, BrowseAction a) {
  const int lines = page(*st);
  const int lead = browse_lead(*st);
  switch (a) {
    case ACT_NONE: return REQUEST_NONE;
    case ACT_QUIT:
      if (pending_count(st->pending) > 0 && !st->read_only) {
        act_open_prompt(st, PROMPT_QUIT, "", 0);
        return REQUEST_NONE;
      }
      return REQUEST_QUIT;
    case ACT_HELP:
      if (st->screen != ON_HELP) st->back_to = st->screen;
      st->screen = ON_HELP;
      st->help_list = ListState{};
      return REQUEST_NONE;
    case ACT_UP:
    case ACT_DOWN:
    case ACT_PAGE_UP:
    case ACT_PAGE_DOWN:
    case ACT_FIRST:
    case ACT_LAST: move_cursor(st, a); return REQUEST_NONE;
    case ACT_LEFT: columns_move(&st->columns, -1, st->cols, lead); return REQUEST_NONE;
    case ACT_RIGHT: columns_move(&st->columns, 1, st->cols, lead); return REQUEST_NONE;
    case ACT_FIRST_COLUMN: columns_move(&st->columns, -2, st->cols, lead); return REQUEST_NONE;
    case ACT_LAST_COLUMN: columns_move(&st->columns, 2, st->cols, lead); return REQUEST_NONE;
    case ACT_OPEN: open_here(st); return REQUEST_NONE;
    case ACT_BACK: go_back(st); return REQUEST_NONE;
    case ACT_SEARCH:
      if (act_busy(st)) return REQUEST_NONE;
      act_open_prompt(st, PROMPT_SEARCH, "", ACT_WORD_ROOM);
      st->prompt.start = st->view.cursor;
      return REQUEST_NONE;
    case ACT_SEARCH_NEXT:
    case ACT_SEARCH_PREVIOUS:
      if (!st->searched) {
        act_refuse(st, "nothing searched yet: / searches");
      } else if (!act_busy(st)) {
        act_order(st, WORK_FIND, st->last_search, 0, a == ACT_SEARCH_PREVIOUS);
      }
      return REQUEST_NONE;
    case ACT_FILTER:
      if (!act_busy(st)) act_open_prompt(st, PROMPT_FILTER, "", ACT_WORD_ROOM);
      return REQUEST_NONE;
    case ACT_SORT_UP:
    case ACT_SORT_DOWN:
      if (!act_busy(st)) act_order(st, WORK_SORT, BrowseQuery{}, st->columns.current, a == ACT_SORT_DOWN);
      return REQUEST_NONE;
    case ACT_SORT_OFF:
      if (!act_busy(st)) {
        const int32_t rec = view_current(st->view);
        std::sort(st->view.levels.back().rows.begin(), st->view.levels.back().rows.end());
        st->view.levels.back().sort = ViewSort{};
        if (!view_find_record(&st->view, rec, lines)) view_keep(&st->view, lines);
      }
      return REQUEST_NONE;
    case ACT_COUNTS:
      if (!act_busy(st)) act_order(st, WORK_COUNT, BrowseQuery{}, st->columns.current, false);
      return REQUEST_NONE;
    case ACT_EDIT_FIELD:
      if (act_writable(st)) act_edit_field(st);
      return REQUEST_NONE;
    case ACT_SET_SELECTED:
      if (!act_writable(st)) return REQUEST_NONE;
      if (st->selected_count == 0) {
        act_refuse(st, "no record is selected: Space selects");
        return REQUEST_NONE;
      }
      act_open_prompt(st, PROMPT_SET_SELECTED, "", LAYOUT_FIELD_AT[static_cast<size_t>(st->columns.current)].width);
      st->prompt.field = st->columns.current;
      return REQUEST_NONE;
    case ACT_EDIT_MEMO:
      if (!act_writable(st) || view_current(st->view) == 0) return REQUEST_NONE;
      st->memo_rec = view_current(st->view);
      return REQUEST_EDIT_MEMO;
    case ACT_MARK:
      if (act_writable(st)) act_mark(st);
      return REQUEST_NONE;
    case ACT_SELECT:
      if (int32_t rec = view_current(st->view)) {
        act_toggle_select(st, rec);
        view_move(&st->view, 1, lines);
      }
      return REQUEST_NONE;
    case ACT_SELECT_ALL:
      for (int32_t rec : view_rows(st->view))
        if (!browse_is_selected(*st, rec)) act_toggle_select(st, rec);
      act_say(st, text_number(st->selected_count) + " selected");
      return REQUEST_NONE;
    case ACT_SELECT_NONE:
      st->selected.clear();
      st->selected_count = 0;
      act_say(st, "none selected");
      return REQUEST_NONE;
    case ACT_UNDO:
      if (!pending_undo(&st->pending)) {
        act_refuse(st, "nothing to undo");
      } else {
        st->form.memo_rec = 0;
        act_say(st, "undone; " + text_number(static_cast<int64_t>(pending_count(st->pending))) + " changes not saved");
      }
      return REQUEST_NONE;
    case ACT_SAVE:
      if (!act_busy(st)) return act_save(st);
      return REQUEST_NONE;
    case ACT_RELOAD:
      if (st->work.kind != WORK_BASE) {
        st->work = Work{};
        act_reload(st);
      }
      return REQUEST_NONE;
    case ACT_TOGGLE_MARKED:
      if (!act_busy(st)) {
        st->show_marked = !st->show_marked;
        act_rebuild(st);
        act_say(st, st->show_marked ? "records marked as deleted are shown" : "records marked as deleted are hidden");
      }
      return REQUEST_NONE;
    case ACT_HIDE_COLUMN: columns_hide_current(&st->columns, st->cols, lead); return REQUEST_NONE;
    case ACT_SHOW_COLUMNS:
      columns_show_all(&st->columns);
      columns_follow(&st->columns, st->cols, lead);
      return REQUEST_NONE;
    case ACT_WIDER: columns_widen(&st->columns, 2, st->cols, lead); return REQUEST_NONE;
    case ACT_NARROWER: columns_widen(&st->columns, -2, st->cols, lead); return REQUEST_NONE;
    case ACT_GO_TO: act_open_prompt(st, PROMPT_GO_TO, "", 10); return REQUEST_NONE;
    case ACT_CONFLICTS:
      if (pending_conflicts(st->pending) == 0) {
        act_say(st, "no record is in conflict");
      } else {
        st->screen = ON_CONFLICTS;
        st->conflicts_list = ListState{};
      }
      return REQUEST_NONE;
    case ACT_KEEP_MINE:
    case ACT_TAKE_THEIRS: resolve_conflict(st, a); return REQUEST_NONE;
    case ACT_MEMO_PANE: st->form.memo_pane = !st->form.memo_pane; return REQUEST_NONE;
    case ACT_SUSPEND: return REQUEST_SUSPEND;
    case ACT_REDRAW: return REQUEST_REDRAW;
  }
  return REQUEST_NONE;
}

}  // namespace

BrowseRequest browse_handle_key(BrowseState* st, int key) {
  if (st->prompt.kind != PROMPT_NONE) return act_prompt_key(st, key);
  if (key == 27 && st->work.kind != WORK_NONE && st->work.kind != WORK_BASE) {
    browse_stop_work(st, "stopped");
    return REQUEST_NONE;
  }
  st->message.clear();
  const BrowseRequest r = act(st, browse_action(st->screen, key));
  if (st->screen == ON_FORM) browse_form_memo(st);
  return r;
}
