// The browser's state through its life: the opening, the work that makes
// the view and what its results do to it, the memo texts given in an
// editor, and the look at the files on disk.
#include <algorithm>
#include <cstring>

#include "host/clock.h"
#include "pelmo/browse/actions.h"
#include "pelmo/browse/browse.h"
#include "pelmo/browse/text/number_text.h"
#include "pelmo/record/memo_text.h"

namespace {

// An order is made into work only here, against the view as it stands at this moment, so a sort
// queued behind a filter gets the level that filter pushed. A base does not come this way:
// browse_open and act_rebuild call work_base themselves.
void start(BrowseState* st, const BrowseState::WorkOrder& o) {
  switch (o.kind) {
    case WORK_FILTER: work_filter(&st->work, st->view, o.query); break;
    case WORK_COUNT: work_count(&st->work, st->view, o.field); break;
    case WORK_SORT: work_sort(&st->work, st->view, o.field, o.descending); break;
    case WORK_FIND: work_find(&st->work, st->view, o.query, o.descending); break;
    case WORK_BASE:
    case WORK_NONE: break;
  }
  st->work_started = host_seconds();
}

// The next work of the queue, when nothing runs.
void start_queued(BrowseState* st) {
  if (st->work.kind != WORK_NONE || st->queue.empty()) return;
  // A copy, since the erase on the next line destroys the element it came from.
  const BrowseState::WorkOrder o = st->queue.front();
  st->queue.erase(st->queue.begin());
  start(st, o);
}

// The cursor back on keep_rec when the view holds it.
void back_to_kept(BrowseState* st) {
  // A keep_rec of 0 means no record is kept. It is not cleared here, because filters and a sort
  // still queued after the base need it too.
  if (st->keep_rec != 0 && !view_find_record(&st->view, st->keep_rec, browse_page(*st)))
    view_keep(&st->view, browse_page(*st));
}

// The work's result taken into the view.
void finish(BrowseState* st) {
  // w refers to st->work itself: the cases below move their rows out of it, and the reset at the
  // end empties the state's work.
  Work& w = st->work;
  const int page = browse_page(*st);
  if (!w.failure.empty()) {
    act_say(st, w.failure, MESSAGE_ERROR);
    if (w.kind == WORK_FIND && st->prompt.kind == PROMPT_SEARCH) view_go(&st->view, st->prompt.start, page);
    // The orders still queued were to build on this result, so they go with it.
    st->queue.clear();
  } else {
    switch (w.kind) {
      case WORK_BASE: back_to_kept(st); break;
      case WORK_FIND:
        if (w.found >= 0) {
          view_go(&st->view, w.found, page);
          if (st->screen == ON_FORM) st->form.memo_rec = 0;
          if (st->prompt.kind != PROMPT_SEARCH) act_say(st, "");
        } else {
          if (st->prompt.kind == PROMPT_SEARCH) view_go(&st->view, st->prompt.start, page);
          act_say(st, "not found: " + query_describe(w.query, st->source), MESSAGE_ERROR);
        }
        break;
      case WORK_FILTER: {
        // Read before the push below, while the last level is still the one the cursor stands in.
        const int32_t was = view_current(st->view);
        ViewLevel level;
        level.rows = std::move(w.rows);
        level.filter = query_describe(w.query, st->source);
        // The level takes over the sort of the one below; act_unfilter compares the two when it
        // takes the level off again.
        level.sort = st->view.levels.back().sort;
        st->view.levels.push_back(std::move(level));
        // One query for each level above the base, in the same order. act_unfilter pops both lists
        // together and act_rebuild queues these queries again, so the two must stay in step.
        st->filters.push_back(w.query);
        if (!view_find_record(&st->view, st->keep_rec ? st->keep_rec : was, page)) view_go(&st->view, 0, page);
        const int64_t n = view_size(st->view);
        act_say(st, text_number(n) + (n == 1 ? " record holds " : " records hold ") + st->view.levels.back().filter);
        break;
      }
      case WORK_COUNT:
        st->counts = std::move(w.counts);
        st->counts_field = w.field;
        st->counts_list = ListState{};
        st->screen = ON_COUNTS;
        act_say(st, "");
        break;
      case WORK_SORT: {
        const int32_t was = st->keep_rec ? st->keep_rec : view_current(st->view);
        // A sort replaces the rows of the top level and pushes none; the levels below keep their
        // own order.
        st->view.levels.back().rows = std::move(w.rows);
        st->view.levels.back().sort = ViewSort{w.field, w.descending};
        if (!view_find_record(&st->view, was, page)) view_keep(&st->view, page);
        break;
      }
      case WORK_NONE: break;
    }
  }
  // Must come before start_queued, which does nothing while the kind is not WORK_NONE. The kept
  // record lasts until the queue is empty, so that after a rebuild the base, each filter and the
  // sort can all put the cursor back on it.
  w = Work{};
  if (st->queue.empty()) st->keep_rec = 0;
  start_queued(st);
}

}  // namespace

// Returns 0, or the status of source_open with the rest of the state untouched. No rows are read
// here: work_base only sets the work up, and the calls of browse_work fill the view.
int browse_open(BrowseState* st, const char* path, bool read_only, bool show_marked, std::string* why) {
  if (int status = source_open(&st->source, path, why)) return status;
  // What was asked is kept apart from what holds now, because act_reload works read_only out again
  // from the newly opened source.
  st->asked_read_only = read_only;
  st->read_only = read_only || !st->source.may_write;
  st->show_marked = show_marked;
  columns_init(&st->columns, st->source.has_caption ? st->source.caption + 1 : nullptr);
  st->view = BrowseView{};
  // The view needs a level from the start: browse_work and finish take front() and back() without
  // looking whether there is one.
  st->view.levels.emplace_back();
  work_base(&st->work, st->source, show_marked);
  st->work_started = host_seconds();
  if (!st->source.memo_problem.empty()) act_say(st, st->source.memo_problem, MESSAGE_ERROR);
  return 0;
}

void browse_resize(BrowseState* st, int cols, int rows) {
  st->cols = cols;
  st->rows = rows;
  // The size is stored first, since browse_page works from the state.
  view_keep(&st->view, browse_page(*st));
  columns_follow(&st->columns, cols, browse_lead(*st));
  st->form.memo_rec = 0;  // laid out again in the new width
}

// Does one step and returns whether more is left, which browse_run uses to choose between another
// slice and an idle wait for a key.
bool browse_work(BrowseState* st, int64_t records) {
  if (st->work.kind == WORK_NONE) {
    start_queued(st);
    if (st->work.kind == WORK_NONE) return false;
  }
  const bool over = work_step(&st->work, &st->source, st->pending, st->view, records);
  if (st->work.kind == WORK_BASE) {
    // The base shows as it grows, so the first page stands at once.
    std::vector<int32_t>& base = st->view.levels.front().rows;
    // The rows are moved over after every step and cleared from the work. With steps of 100 and 50
    // rows the base grows to 100, then 150; without the clearing the second step would add the
    // first 100 again and make it 250.
    base.insert(base.end(), st->work.rows.begin(), st->work.rows.end());
    st->work.rows.clear();
    view_keep(&st->view, browse_page(*st));
  }
  // finish may already have started the next order, so the result below looks at the work afresh
  // and not at over.
  if (over) finish(st);
  return st->work.kind != WORK_NONE || !st->queue.empty();
}

void browse_stop_work(BrowseState* st, const std::string& why) {
  // A base runs on, and its queue with it: its rows go straight into the view, so a stop would
  // leave the list cut short.
  if (st->work.kind == WORK_NONE || st->work.kind == WORK_BASE) return;
  if (st->work.kind == WORK_FIND && st->prompt.kind == PROMPT_SEARCH)
    view_go(&st->view, st->prompt.start, browse_page(*st));
  st->work = Work{};
  st->queue.clear();
  st->keep_rec = 0;
  act_say(st, why);
}

namespace {

// The memo text of record rec as it stands here (a change not saved yet
// included), Shift-JIS without its 1Ah.  False with the reason in the
// message line (when said) when it cannot be read.
bool memo_sjis(BrowseState* st, int32_t rec, std::string* sjis, bool said) {
  // A text not saved yet goes before the one on disk, so a second edit continues from the first.
  if (const PendingRecord* change = pending_find(st->pending, rec); change && change->memo_changed) {
    *sjis = change->memo;
    return true;
  }
  BrowseRecord read;
  if (!source_read(&st->source, rec, read)) {
    if (said) act_say(st, "record " + std::to_string(rec) + " cannot be read", MESSAGE_ERROR);
    return false;
  }
  const char* text = nullptr;
  long length = 0;
  std::string why;
  const int got = source_memo(&st->source, pending_view(st->pending, rec, read), &text, &length, &why);
  if (got < 0) {
    if (said)
      act_say(st, "record " + std::to_string(rec) + ": " + why + "; its memo text is not edited here", MESSAGE_ERROR);
    return false;
  }
  // A result of 0 is a success with an empty text; only a negative one is a failure.
  sjis->assign(got > 0 ? text : "", got > 0 ? static_cast<size_t>(length) : 0);
  return true;
}

}  // namespace

bool browse_memo_for_editor(BrowseState* st, int32_t rec, std::string* utf8) {
  std::string sjis;
  if (!memo_sjis(st, rec, &sjis, true)) return false;
  *utf8 = memo_to_utf8(sjis.data(), sjis.size());
  return true;
}

// Compares twice, first the UTF-8 as edited, then the Shift-JIS made from it, so that an edit
// which comes to the same bytes leaves no change behind.
void browse_memo_edited(BrowseState* st, int32_t rec, const std::string& old_utf8, const std::string& new_utf8) {
  if (new_utf8 == old_utf8 || memo_edit_added_final_end(new_utf8, old_utf8)) {
    act_say(st, "record " + std::to_string(rec) + ": the memo text is unchanged");
    return;
  }
  // What the edit leaves alone keeps its codes (memo_from_utf8_edit); a
  // text that cannot be read again is converted whole.
  std::string old_sjis, sjis, why;
  if (!memo_sjis(st, rec, &old_sjis, false)) old_sjis.clear();
  if (!memo_from_utf8_edit(new_utf8, old_sjis, &sjis, &why)) {
    act_say(st, "the edited memo text: " + why + "; it was not taken", MESSAGE_ERROR);
    st->bell = true;
    return;
  }
  // old_sjis is also empty when the old text could not be read, so two empty texts do not prove
  // that nothing changed; an emptied text is therefore recorded.
  if (sjis == old_sjis && !sjis.empty()) {
    act_say(st, "record " + std::to_string(rec) + ": the memo text is unchanged");
    return;
  }
  // pending_set_memo starts a new change from these bytes; a record that already has one keeps the
  // bytes it was first read with.
  BrowseRecord read;
  if (!source_read(&st->source, rec, read)) {
    act_say(st, "record " + std::to_string(rec) + " cannot be read", MESSAGE_ERROR);
    return;
  }
  // Opens an undo step of its own, so one undo takes back this text and not the change before it.
  pending_begin(&st->pending);
  pending_set_memo(&st->pending, rec, read, sjis);
  st->form.memo_rec = 0;
  act_say(st, "record " + std::to_string(rec) + ": a new memo text, not saved yet");
}

void browse_check_disk(BrowseState* st) {
  // Once set, the flag stops further looks, so the message is given once and not at every idle
  // timeout of browse_run; act_reload clears it.
  if (st->changed_on_disk || !source_changed_on_disk(&st->source)) return;
  st->changed_on_disk = true;
  act_say(st, "the table was changed on disk by another program: ^R reads it again");
}
