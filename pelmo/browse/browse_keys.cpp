// What each key does on each screen of the browser, and in its line.
#include <algorithm>
#include <cstring>

#include "host/charset.h"
#include "pelmo/browse/save.h"
#include "pelmo/browse/draw_text.h"
#include "pelmo/browse/state.h"
#include "pelmo/browse/text_cells.h"

namespace {

constexpr int FORM_FIELDS = GRID_FIELDS;

void say(BrowseState* st, const std::string& text, MessageKind kind = MESSAGE_INFO) {
  st->message = text;
  st->message_kind = kind;
}

void refuse(BrowseState* st, const std::string& why) {
  say(st, why, MESSAGE_ERROR);
  st->bell = true;
}

bool busy(BrowseState* st) {
  if (st->work.kind == WORK_NONE && st->queue.empty()) return false;
  refuse(st, st->work.kind == WORK_BASE ? "the table is still being read" : "busy: Esc stops the work under way");
  return true;
}

bool writable(BrowseState* st) {
  if (!st->read_only) return true;
  refuse(st, st->asked_read_only ? "read-only: opened with --read-only"
                                 : "read-only: you may not write " + st->source.path);
  return false;
}

void order(BrowseState* st, WorkKind kind, const BrowseQuery& q, int field, bool descending) {
  st->queue.push_back({kind, q, field, descending});
  browse_work(st, 0);
}

int page(const BrowseState& st) { return browse_page(st); }

// The field the keys act on: the grid's current column, the form's field.
int current_field(const BrowseState& st) { return st.screen == ON_FORM ? st.form.field : st.columns.current; }

// The record under the cursor as read and as it is to be; false when there
// is none or it cannot be read.
bool current_record(BrowseState* st, int32_t* rec, unsigned char* read) {
  *rec = view_current(st->view);
  if (*rec == 0) return false;
  if (!source_read(&st->source, *rec, read)) {
    refuse(st, "record " + std::to_string(*rec) + " cannot be read");
    return false;
  }
  return true;
}

void open_prompt(BrowseState* st, PromptKind kind, const std::string& value, int room) {
  st->prompt = Prompt{};
  st->prompt.kind = kind;
  edit_line_start(&st->prompt.line, value.data(), value.size(), room);
}

// ---- the line: a word, a value, a number, a question ----

constexpr int WORD_ROOM = 60;  // bytes of a word searched for

void search_again(BrowseState* st) {
  st->work = Work{};
  st->queue.clear();
  view_go(&st->view, st->prompt.start, page(*st));
  BrowseQuery q;
  q.word = st->prompt.line.bytes;
  q.fold_width = st->fold_width;
  q.scope = st->scope;
  if (!query_prepare(&q)) return;
  st->last_search = q;
  st->searched = true;
  order(st, WORK_FIND, q, 0, false);
  // From the record before the start on, so that the start itself is found
  // first when it holds the word.
  const int64_t n = view_size(st->view);
  if (st->work.kind == WORK_FIND && n > 0) st->work.from = (st->prompt.start + n - 1) % n;
}

void close_prompt(BrowseState* st) { st->prompt = Prompt{}; }

void commit_edit(BrowseState* st) {
  char value[LAYOUT_WIDEST_FIELD];
  edit_line_value(st->prompt.line, value);
  const int field = st->prompt.field;
  if (st->prompt.kind == PROMPT_EDIT) {
    pending_begin(&st->pending);
    pending_set_field(&st->pending, st->prompt.rec, st->prompt.read, field, value);
    say(st, pending_find(st->pending, st->prompt.rec) ? "changed, not saved yet" : "as it was");
    st->form.memo_rec = 0;
    close_prompt(st);
    return;
  }
  // The same value for the field of every selected record, as one change.
  std::vector<int32_t> recs;
  for (size_t w = 0; w < st->selected.size(); ++w)
    for (uint64_t bits = st->selected[w]; bits; bits &= bits - 1)
      recs.push_back(static_cast<int32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
  close_prompt(st);
  pending_begin(&st->pending);
  std::vector<unsigned char> bytes(LAYOUT_RECORD_LENGTH * 1024);
  for (size_t i = 0; i < recs.size(); i += 1024) {
    const int n = static_cast<int>(std::min<size_t>(1024, recs.size() - i));
    if (!source_read_many(&st->source, recs.data() + i, n, bytes.data())) {
      refuse(st, "a selected record cannot be read; the records before it were set");
      return;
    }
    for (int k = 0; k < n; ++k)
      pending_set_field(&st->pending, recs[i + static_cast<size_t>(k)], bytes.data() + static_cast<size_t>(k) * LAYOUT_RECORD_LENGTH,
                        field, value);
  }
  const std::string heading = st->columns.col[field].heading;
  say(st, sjis_to_utf8(heading.data(), heading.size()) + " set in " + draw_number(static_cast<int64_t>(recs.size())) +
              " records, not saved yet");
}

void go_to_draw_number(BrowseState* st) {
  const std::string digits = st->prompt.line.bytes;
  close_prompt(st);
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9' || n > INT32_MAX) {
      refuse(st, "not a record number: " + digits);
      return;
    }
    n = n * 10 + (c - '0');
  }
  if (digits.empty()) return;
  if (!view_find_record(&st->view, static_cast<int32_t>(n), page(*st)))
    refuse(st, "record " + std::to_string(n) + " is not among the records shown");
}

BrowseRequest save(BrowseState* st);

BrowseRequest prompt_key(BrowseState* st, int key) {
  Prompt& p = st->prompt;
  EditLine& line = p.line;
  p.refusal.clear();
  if (p.kind == PROMPT_QUIT) {
    if (key == 'y' || key == 'Y') {
      close_prompt(st);
      save(st);
      if (pending_count(st->pending) == 0) return REQUEST_QUIT;
      return REQUEST_NONE;
    }
    if (key == 'n' || key == 'N') return REQUEST_QUIT;
    if (key == 27) {
      close_prompt(st);
      say(st, "");
    }
    return REQUEST_NONE;
  }
  const bool word = p.kind == PROMPT_SEARCH || p.kind == PROMPT_FILTER;
  const std::string before = line.bytes;
  switch (key) {
    case 27:
      if (p.kind == PROMPT_SEARCH) {
        browse_stop_work(st, "");
        view_go(&st->view, p.start, page(*st));
      }
      close_prompt(st);
      say(st, "");
      return REQUEST_NONE;
    case 13:
      if (p.kind == PROMPT_SEARCH) {
        close_prompt(st);
      } else if (p.kind == PROMPT_FILTER) {
        BrowseQuery q;
        q.word = line.bytes;
        q.fold_width = st->fold_width;
        q.scope = st->scope;
        close_prompt(st);
        if (query_prepare(&q)) order(st, WORK_FILTER, q, 0, false);
      } else if (p.kind == PROMPT_GO_TO) {
        go_to_draw_number(st);
      } else {
        commit_edit(st);
      }
      return REQUEST_NONE;
    case BK_LEFT: edit_line_left(&line); break;
    case BK_RIGHT: edit_line_right(&line); break;
    case BK_HOME:
    case bk_ctrl('A'): edit_line_home(&line); break;
    case BK_END:
    case bk_ctrl('E'): edit_line_end(&line); break;
    case 8: edit_line_backspace(&line); break;
    case BK_DEL:
    case bk_ctrl('D'): edit_line_delete(&line); break;
    case bk_ctrl('K'): edit_line_cut_to_end(&line); break;
    case bk_ctrl('U'): edit_line_clear(&line); break;
    case bk_ctrl('W'):
      if (!word) return REQUEST_NONE;
      st->fold_width = !st->fold_width;
      break;
    case 9:
      if (!word) return REQUEST_NONE;
      st->scope = st->scope == QUERY_EVERYWHERE ? QUERY_FIELDS : st->scope == QUERY_FIELDS ? QUERY_MEMO : QUERY_EVERYWHERE;
      break;
    case BK_UNMAPPED:
      p.refusal = "that character has no Shift-JIS form, which a record could hold";
      st->bell = true;
      return REQUEST_NONE;
    default: {
      unsigned char ch[2];
      int n = 0;
      if (key >= 0x20 && key <= 0xFF && key != 0x7F) {
        ch[0] = static_cast<unsigned char>(key);
        n = 1;
      } else if (key & BK_DOUBLE) {
        ch[0] = static_cast<unsigned char>(key >> 8 & 0xFF);
        ch[1] = static_cast<unsigned char>(key & 0xFF);
        n = 2;
      } else {
        return REQUEST_NONE;
      }
      if (p.kind == PROMPT_GO_TO && (n != 1 || ch[0] < '0' || ch[0] > '9')) {
        p.refusal = "a record number is digits";
        st->bell = true;
        return REQUEST_NONE;
      }
      const EditLineResult r = edit_line_insert(&line, ch, n);
      if (r == EDITLINE_NO_ROOM) {
        p.refusal = word ? "the word is as long as it can be"
                         : "no room: the field holds " + std::to_string(line.room) + " bytes of Shift-JIS";
        st->bell = true;
        return REQUEST_NONE;
      }
      break;
    }
  }
  if (p.kind == PROMPT_SEARCH && (line.bytes != before || key == bk_ctrl('W') || key == 9)) search_again(st);
  return REQUEST_NONE;
}

// ---- the keys of the screens ----

void toggle_select(BrowseState* st, int32_t rec) {
  const size_t word = static_cast<size_t>(rec) / 64;
  if (st->selected.size() <= word) st->selected.resize(word + 1, 0);
  const uint64_t bit = uint64_t{1} << (rec % 64);
  st->selected_count += (st->selected[word] & bit) ? -1 : 1;
  st->selected[word] ^= bit;
}

void mark(BrowseState* st) {
  int32_t rec = 0;
  BrowseRecord read;
  if (!current_record(st, &rec, read)) return;
  std::vector<int32_t> recs;
  if (st->selected_count > 0 && browse_is_selected(*st, rec)) {
    for (size_t w = 0; w < st->selected.size(); ++w)
      for (uint64_t bits = st->selected[w]; bits; bits &= bits - 1)
        recs.push_back(static_cast<int32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
  } else {
    recs.push_back(rec);
  }
  // Marked all: the marks come off; else every one is marked.
  std::vector<unsigned char> bytes(recs.size() * LAYOUT_RECORD_LENGTH);
  if (!source_read_many(&st->source, recs.data(), static_cast<int>(recs.size()), bytes.data())) {
    refuse(st, "a record cannot be read");
    return;
  }
  bool all_marked = true;
  for (size_t k = 0; k < recs.size(); ++k)
    all_marked = all_marked && pending_view(st->pending, recs[k], bytes.data() + k * LAYOUT_RECORD_LENGTH)[0] == '*';
  const unsigned char flag = all_marked ? ' ' : '*';
  pending_begin(&st->pending);
  for (size_t k = 0; k < recs.size(); ++k)
    pending_set_flag(&st->pending, recs[k], bytes.data() + k * LAYOUT_RECORD_LENGTH, flag);
  say(st, std::string(recs.size() == 1 ? "record " + std::to_string(rec) : draw_number(static_cast<int64_t>(recs.size())) + " records") +
              (flag == '*' ? " marked as deleted" : ": mark taken off") + ", not saved yet");
  if (st->screen == ON_GRID && recs.size() == 1) view_move(&st->view, 1, page(*st));
}

void edit_field(BrowseState* st) {
  int32_t rec = 0;
  BrowseRecord read;
  if (!current_record(st, &rec, read)) return;
  const int field = current_field(*st);
  char cut[LAYOUT_WIDEST_FIELD + 1];
  layout_cut_field(reinterpret_cast<const char*>(pending_view(st->pending, rec, read) + 1), field, cut);
  const int width = LAYOUT_FIELD_AT[static_cast<size_t>(field)].width;
  open_prompt(st, PROMPT_EDIT, std::string(cut, static_cast<size_t>(width)), width);
  st->prompt.field = field;
  st->prompt.rec = rec;
  std::memcpy(st->prompt.read, read, sizeof read);
}

// Take the last filter off; the sort of the view comes back with the level
// below unless it was sorted another way.
void unfilter(BrowseState* st) {
  if (st->view.levels.size() <= 1) return;
  const int32_t rec = view_current(st->view);
  const ViewSort sort = st->view.levels.back().sort;
  st->view.levels.pop_back();
  st->filters.pop_back();
  if (!view_find_record(&st->view, rec, page(*st))) view_keep(&st->view, page(*st));
  if (!(st->view.levels.back().sort == sort)) {
    st->keep_rec = rec;
    order(st, WORK_SORT, BrowseQuery{}, sort.field, sort.descending);
    if (sort.field < 0) {
      st->queue.clear();
      std::sort(st->view.levels.back().rows.begin(), st->view.levels.back().rows.end());
      st->view.levels.back().sort = sort;
      view_find_record(&st->view, rec, page(*st));
    }
  }
  say(st, st->view.levels.size() > 1 ? "filter: " + st->view.levels.back().filter : "no filter");
}

// Build the view anew from the file: the base, then each filter and the
// sort again; the cursor stays on its record.
void rebuild(BrowseState* st) {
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

void reload(BrowseState* st) {
  std::string why;
  const std::string path = st->source.path;
  if (source_open(&st->source, path.c_str(), &why) != 0) {
    refuse(st, path + ": " + why);
    return;
  }
  st->read_only = st->asked_read_only || !st->source.may_write;
  st->changed_on_disk = false;
  st->form.memo_rec = 0;
  rebuild(st);
  say(st, "read again: " + draw_number(st->source.last >= 3 ? st->source.last - 2 : 0) + " file records");
}

BrowseRequest save(BrowseState* st) {
  if (!writable(st)) return REQUEST_NONE;
  if (pending_count(st->pending) == 0) {
    say(st, "nothing to save");
    return REQUEST_NONE;
  }
  const bool changed_before = st->changed_on_disk || source_changed_on_disk(&st->source);
  const SaveOutcome out = browse_save(st->source.path.c_str(), &st->pending);
  // What the save wrote (new memo texts among it) is read from here on.
  std::string why;
  const std::string path = st->source.path;
  if (source_open(&st->source, path.c_str(), &why) != 0) refuse(st, path + ": " + why);
  st->changed_on_disk = changed_before;
  st->form.memo_rec = 0;
  std::string text;
  if (out.busy) {
    refuse(st, "not saved: the table is in use by another program; try again");
    return REQUEST_NONE;
  }
  text = out.written == 1 ? "1 record saved" : draw_number(out.written) + " records saved";
  if (out.conflicts > 0) {
    text += ", " + draw_number(out.conflicts) + " not: another program changed " + (out.conflicts == 1 ? "it" : "them") +
            " meanwhile";
    st->conflicts_list = ListState{};
    st->screen = ON_CONFLICTS;
  }
  if (!out.failure.empty()) {
    // Nothing written, every change kept; or written, and finished when the
    // database was opened again just now.
    refuse(st, out.written > 0 ? text + " (" + out.failure + ")" : "not saved, the changes stay: " + out.failure);
    return REQUEST_NONE;
  }
  say(st, text, out.conflicts > 0 ? MESSAGE_ERROR : MESSAGE_INFO);
  return REQUEST_NONE;
}

// The records in conflict, in record order.
std::vector<int32_t> conflict_records(const BrowseState& st) {
  std::vector<int32_t> out;
  for (const auto& [rec, r] : st.pending.records)
    if (r.conflict) out.push_back(rec);
  return out;
}

void list_move(ListState* l, int64_t size, int64_t delta, int lines, bool to) {
  l->cursor = to ? delta : l->cursor + delta;
  l->cursor = std::clamp<int64_t>(l->cursor, 0, size > 0 ? size - 1 : 0);
  if (l->cursor < l->top) l->top = l->cursor;
  if (l->cursor >= l->top + lines) l->top = l->cursor - lines + 1;
}

// The record an action of the conflicts screen or the form acts on.
int32_t conflict_target(const BrowseState& st) {
  if (st.screen == ON_FORM) return view_current(st.view);
  const std::vector<int32_t> recs = conflict_records(st);
  return st.conflicts_list.cursor < static_cast<int64_t>(recs.size()) ? recs[static_cast<size_t>(st.conflicts_list.cursor)] : 0;
}

BrowseRequest act(BrowseState* st, BrowseAction a) {
  const int lines = page(*st);
  const int lead = browse_lead(*st);
  ListState* list = st->screen == ON_COUNTS ? &st->counts_list : st->screen == ON_HELP ? &st->help_list : &st->conflicts_list;
  const int64_t list_size = st->screen == ON_COUNTS ? static_cast<int64_t>(st->counts.entries.size())
                            : st->screen == ON_HELP ? static_cast<int64_t>(browse_help_lines().size())
                                                    : static_cast<int64_t>(conflict_records(*st).size());
  const bool in_list = st->screen == ON_COUNTS || st->screen == ON_HELP || st->screen == ON_CONFLICTS;
  const bool pane = st->screen == ON_FORM && st->form.memo_pane;
  const int memo_lines = browse_memo_page(*st);
  switch (a) {
    case ACT_NONE: return REQUEST_NONE;
    case ACT_QUIT:
      if (pending_count(st->pending) > 0 && !st->read_only) {
        open_prompt(st, PROMPT_QUIT, "", 0);
        return REQUEST_NONE;
      }
      return REQUEST_QUIT;
    case ACT_HELP:
      if (st->screen != ON_HELP) st->back_to = st->screen;
      st->screen = ON_HELP;
      st->help_list = ListState{};
      return REQUEST_NONE;
    case ACT_UP:
    case ACT_DOWN: {
      const int d = a == ACT_UP ? -1 : 1;
      if (in_list) {
        list_move(list, list_size, d, lines, false);
      } else if (pane) {
        st->form.memo_top = std::clamp<int64_t>(st->form.memo_top + d, 0,
                                                std::max<int64_t>(0, static_cast<int64_t>(st->form.lines.size()) - memo_lines));
      } else if (st->screen == ON_FORM) {
        st->form.field = std::clamp(st->form.field + d, 0, FORM_FIELDS - 1);
      } else {
        view_move(&st->view, d, lines);
      }
      return REQUEST_NONE;
    }
    case ACT_PAGE_UP:
    case ACT_PAGE_DOWN: {
      const int d = a == ACT_PAGE_UP ? -1 : 1;
      if (in_list) {
        list_move(list, list_size, d * lines, lines, false);
      } else if (pane) {
        st->form.memo_top = std::clamp<int64_t>(st->form.memo_top + d * memo_lines, 0,
                                                std::max<int64_t>(0, static_cast<int64_t>(st->form.lines.size()) - memo_lines));
      } else if (st->screen == ON_FORM) {
        view_move(&st->view, d, lines);
      } else {
        view_page(&st->view, d, lines);
      }
      return REQUEST_NONE;
    }
    case ACT_FIRST:
    case ACT_LAST:
      if (in_list) {
        list_move(list, list_size, a == ACT_FIRST ? 0 : list_size - 1, lines, true);
      } else if (pane) {
        st->form.memo_top = a == ACT_FIRST ? 0 : std::max<int64_t>(0, static_cast<int64_t>(st->form.lines.size()) - memo_lines);
      } else {
        view_go(&st->view, a == ACT_FIRST ? 0 : view_size(st->view) - 1, lines);
      }
      return REQUEST_NONE;
    case ACT_LEFT: columns_move(&st->columns, -1, st->cols, lead); return REQUEST_NONE;
    case ACT_RIGHT: columns_move(&st->columns, 1, st->cols, lead); return REQUEST_NONE;
    case ACT_FIRST_COLUMN: columns_move(&st->columns, -2, st->cols, lead); return REQUEST_NONE;
    case ACT_LAST_COLUMN: columns_move(&st->columns, 2, st->cols, lead); return REQUEST_NONE;
    case ACT_OPEN:
      if (st->screen == ON_COUNTS) {
        if (busy(st) || st->counts.entries.empty()) return REQUEST_NONE;
        const CountEntry& e = st->counts.entries[static_cast<size_t>(st->counts_list.cursor)];
        BrowseQuery q;
        query_value(&q, st->counts_field, std::string(counts_value(st->counts, e)));
        st->screen = ON_GRID;
        order(st, WORK_FILTER, q, 0, false);
      } else if (st->screen == ON_CONFLICTS) {
        const int32_t rec = conflict_target(*st);
        if (rec && view_find_record(&st->view, rec, lines)) {
          st->screen = ON_FORM;
          st->form = FormState{};
        } else if (rec) {
          refuse(st, "record " + std::to_string(rec) + " is not among the records shown");
        }
      } else if (view_current(st->view) != 0) {
        st->screen = ON_FORM;
        const int field = st->columns.current;
        st->form = FormState{};
        st->form.field = field;
      }
      return REQUEST_NONE;
    case ACT_BACK:
      if (st->screen == ON_HELP) {
        st->screen = st->back_to;
      } else if (st->screen == ON_GRID) {
        if (!busy(st)) unfilter(st);
      } else {
        if (st->screen == ON_FORM) {
          st->columns.current = st->form.field;
          columns_follow(&st->columns, st->cols, lead);
        }
        st->screen = ON_GRID;
      }
      return REQUEST_NONE;
    case ACT_SEARCH:
      if (busy(st)) return REQUEST_NONE;
      open_prompt(st, PROMPT_SEARCH, "", WORD_ROOM);
      st->prompt.start = st->view.cursor;
      return REQUEST_NONE;
    case ACT_SEARCH_NEXT:
    case ACT_SEARCH_PREVIOUS:
      if (!st->searched) {
        refuse(st, "nothing searched yet: / searches");
      } else if (!busy(st)) {
        order(st, WORK_FIND, st->last_search, 0, a == ACT_SEARCH_PREVIOUS);
      }
      return REQUEST_NONE;
    case ACT_FILTER:
      if (!busy(st)) open_prompt(st, PROMPT_FILTER, "", WORD_ROOM);
      return REQUEST_NONE;
    case ACT_SORT_UP:
    case ACT_SORT_DOWN:
      if (!busy(st)) order(st, WORK_SORT, BrowseQuery{}, st->columns.current, a == ACT_SORT_DOWN);
      return REQUEST_NONE;
    case ACT_SORT_OFF:
      if (!busy(st)) {
        const int32_t rec = view_current(st->view);
        std::sort(st->view.levels.back().rows.begin(), st->view.levels.back().rows.end());
        st->view.levels.back().sort = ViewSort{};
        if (!view_find_record(&st->view, rec, lines)) view_keep(&st->view, lines);
      }
      return REQUEST_NONE;
    case ACT_COUNTS:
      if (!busy(st)) order(st, WORK_COUNT, BrowseQuery{}, st->columns.current, false);
      return REQUEST_NONE;
    case ACT_EDIT_FIELD:
      if (writable(st)) edit_field(st);
      return REQUEST_NONE;
    case ACT_SET_SELECTED:
      if (!writable(st)) return REQUEST_NONE;
      if (st->selected_count == 0) {
        refuse(st, "no record is selected: Space selects");
        return REQUEST_NONE;
      }
      open_prompt(st, PROMPT_SET_SELECTED, "", LAYOUT_FIELD_AT[static_cast<size_t>(st->columns.current)].width);
      st->prompt.field = st->columns.current;
      return REQUEST_NONE;
    case ACT_EDIT_MEMO:
      if (!writable(st) || view_current(st->view) == 0) return REQUEST_NONE;
      st->memo_rec = view_current(st->view);
      return REQUEST_EDIT_MEMO;
    case ACT_MARK:
      if (writable(st)) mark(st);
      return REQUEST_NONE;
    case ACT_SELECT:
      if (int32_t rec = view_current(st->view)) {
        toggle_select(st, rec);
        view_move(&st->view, 1, lines);
      }
      return REQUEST_NONE;
    case ACT_SELECT_ALL:
      for (int32_t rec : view_rows(st->view))
        if (!browse_is_selected(*st, rec)) toggle_select(st, rec);
      say(st, draw_number(st->selected_count) + " selected");
      return REQUEST_NONE;
    case ACT_SELECT_NONE:
      st->selected.clear();
      st->selected_count = 0;
      say(st, "none selected");
      return REQUEST_NONE;
    case ACT_UNDO:
      if (!pending_undo(&st->pending)) {
        refuse(st, "nothing to undo");
      } else {
        st->form.memo_rec = 0;
        say(st, "undone; " + draw_number(static_cast<int64_t>(pending_count(st->pending))) + " changes not saved");
      }
      return REQUEST_NONE;
    case ACT_SAVE:
      if (!busy(st)) return save(st);
      return REQUEST_NONE;
    case ACT_RELOAD:
      if (st->work.kind != WORK_BASE) {
        st->work = Work{};
        reload(st);
      }
      return REQUEST_NONE;
    case ACT_TOGGLE_MARKED:
      if (!busy(st)) {
        st->show_marked = !st->show_marked;
        rebuild(st);
        say(st, st->show_marked ? "records marked as deleted are shown" : "records marked as deleted are hidden");
      }
      return REQUEST_NONE;
    case ACT_HIDE_COLUMN: columns_hide_current(&st->columns, st->cols, lead); return REQUEST_NONE;
    case ACT_SHOW_COLUMNS:
      columns_show_all(&st->columns);
      columns_follow(&st->columns, st->cols, lead);
      return REQUEST_NONE;
    case ACT_WIDER: columns_widen(&st->columns, 2, st->cols, lead); return REQUEST_NONE;
    case ACT_NARROWER: columns_widen(&st->columns, -2, st->cols, lead); return REQUEST_NONE;
    case ACT_GO_TO: open_prompt(st, PROMPT_GO_TO, "", 10); return REQUEST_NONE;
    case ACT_CONFLICTS:
      if (pending_conflicts(st->pending) == 0) {
        say(st, "no record is in conflict");
      } else {
        st->screen = ON_CONFLICTS;
        st->conflicts_list = ListState{};
      }
      return REQUEST_NONE;
    case ACT_KEEP_MINE:
    case ACT_TAKE_THEIRS: {
      const int32_t rec = conflict_target(*st);
      const PendingRecord* r = rec ? pending_find(st->pending, rec) : nullptr;
      if (!r || !r->conflict) {
        refuse(st, "this record is not in conflict");
        return REQUEST_NONE;
      }
      if (a == ACT_KEEP_MINE) {
        pending_keep_mine(&st->pending, rec);
        say(st, "record " + std::to_string(rec) + ": your change stays; the next save writes it");
      } else {
        pending_take_theirs(&st->pending, rec);
        say(st, "record " + std::to_string(rec) + ": your change is dropped");
      }
      st->form.memo_rec = 0;
      if (st->screen == ON_CONFLICTS) {
        list_move(&st->conflicts_list, static_cast<int64_t>(conflict_records(*st).size()), 0, lines, false);
        if (pending_conflicts(st->pending) == 0) st->screen = ON_GRID;
      }
      return REQUEST_NONE;
    }
    case ACT_MEMO_PANE: st->form.memo_pane = !st->form.memo_pane; return REQUEST_NONE;
    case ACT_SUSPEND: return REQUEST_SUSPEND;
    case ACT_REDRAW: return REQUEST_REDRAW;
  }
  return REQUEST_NONE;
}

}  // namespace

int browse_memo_page(const BrowseState& st) {
  const int lines = st.rows - 1 - FORM_FIELDS - 1 - 2;
  return lines < 1 ? 1 : lines;
}

BrowseRequest browse_handle_key(BrowseState* st, int key) {
  if (st->prompt.kind != PROMPT_NONE) return prompt_key(st, key);
  if (key == 27 && st->work.kind != WORK_NONE && st->work.kind != WORK_BASE) {
    browse_stop_work(st, "stopped");
    return REQUEST_NONE;
  }
  st->message.clear();
  const BrowseRequest r = act(st, browse_action(st->screen, key));
  if (st->screen == ON_FORM) browse_form_memo(st);
  return r;
}

void browse_form_memo(BrowseState* st) {
  FormState& f = st->form;
  const int32_t rec = view_current(st->view);
  const int cols = st->cols - 2;
  if (f.memo_rec == rec && f.memo_cols == cols && f.memo_read) return;
  if (f.memo_rec != rec) f.memo_top = 0;
  f.memo_rec = rec;
  f.memo_cols = cols;
  f.memo_read = true;
  f.memo.clear();
  f.memo_note.clear();
  f.lines.clear();
  if (rec == 0) return;
  // Why a limit: the pane shows a text's start; a text of many megabytes is
  // edited whole in the editor, not laid out here.
  constexpr long SHOWN = 4 << 20;
  if (const PendingRecord* change = pending_find(st->pending, rec); change && change->memo_changed) {
    f.memo = change->memo.substr(0, SHOWN);
  } else {
    BrowseRecord read;
    if (!source_read(&st->source, rec, read)) {
      f.memo_note = "the record cannot be read";
      return;
    }
    const char* text = nullptr;
    long length = 0;
    std::string why;
    const int got = source_memo(&st->source, pending_view(st->pending, rec, read), &text, &length, &why);
    if (got < 0) {
      f.memo_note = why;
      return;
    }
    if (got == 0) {
      f.memo_note = "no memo text";
      return;
    }
    f.memo.assign(text, static_cast<size_t>(std::min(length, SHOWN)));
    if (length > SHOWN) f.memo_note = "the text goes on for " + draw_number(length - SHOWN) + " more bytes (m edits it whole)";
  }
  memo_wrap(f.memo.data(), f.memo.size(), cols, &f.lines);
  if (f.lines.empty() && f.memo_note.empty()) f.memo_note = "an empty memo text";
}
