// The line at the bottom of the browser: a word searched for as it is
// typed, the word of a filter, a field's value in Shift-JIS bytes, a value
// for every selected record, a record's number, the question at a quit.
#include <algorithm>

#include "host/charset.h"
#include "pelmo/browse/actions.h"
#include "pelmo/browse/text/number_text.h"

namespace {

// The search from where it began, for the word as it stands now.
void search_again(BrowseState* st) {
  st->work = Work{};
  st->queue.clear();
  view_go(&st->view, st->prompt.start, browse_page(*st));
  BrowseQuery q;
  q.word = st->prompt.line.bytes;
  q.fold_width = st->fold_width;
  q.scope = st->scope;
  if (!query_prepare(&q)) return;
  st->last_search = q;
  st->searched = true;
  act_order(st, WORK_FIND, q, 0, false);
  // From the record before the start on, so that the start itself is found
  // first when it holds the word.
  const int64_t n = view_size(st->view);
  if (st->work.kind == WORK_FIND && n > 0) st->work.from = (st->prompt.start + n - 1) % n;
}

void close_prompt(BrowseState* st) { st->prompt = Prompt{}; }

// Enter in a field's line: its value a change of the record, or of every
// selected record as one change.
void commit_edit(BrowseState* st) {
  char value[LAYOUT_WIDEST_FIELD];
  edit_line_value(st->prompt.line, value);
  const int field = st->prompt.field;
  if (st->prompt.kind == PROMPT_EDIT) {
    pending_begin(&st->pending);
    pending_set_field(&st->pending, st->prompt.rec, st->prompt.read, field, value);
    act_say(st, pending_find(st->pending, st->prompt.rec) ? "changed, not saved yet" : "as it was");
    st->form.memo_rec = 0;
    close_prompt(st);
    return;
  }
  // The same value for the field of every selected record, as one change.
  const std::vector<int32_t> recs = act_selected(*st);
  close_prompt(st);
  pending_begin(&st->pending);
  std::vector<unsigned char> bytes(LAYOUT_RECORD_LENGTH * 1024);
  for (size_t i = 0; i < recs.size(); i += 1024) {
    const int n = static_cast<int>(std::min<size_t>(1024, recs.size() - i));
    if (!source_read_many(&st->source, recs.data() + i, n, bytes.data())) {
      act_refuse(st, "a selected record cannot be read; the records before it were set");
      return;
    }
    for (int k = 0; k < n; ++k)
      pending_set_field(&st->pending, recs[i + static_cast<size_t>(k)],
                        bytes.data() + static_cast<size_t>(k) * LAYOUT_RECORD_LENGTH, field, value);
  }
  const std::string heading = st->columns.col[field].heading;
  act_say(st, sjis_to_utf8(heading.data(), heading.size()) + " set in " +
                  text_number(static_cast<int64_t>(recs.size())) + " records, not saved yet");
}

// Enter in the line of a record's number: the cursor on that record.
void go_to_number(BrowseState* st) {
  const std::string digits = st->prompt.line.bytes;
  close_prompt(st);
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9' || n > INT32_MAX) {
      act_refuse(st, "not a record number: " + digits);
      return;
    }
    n = n * 10 + (c - '0');
  }
  if (digits.empty()) return;
  if (!view_find_record(&st->view, static_cast<int32_t>(n), browse_page(*st)))
    act_refuse(st, "record " + std::to_string(n) + " is not among the records shown");
}

}  // namespace

BrowseRequest act_prompt_key(BrowseState* st, int key) {
  Prompt& p = st->prompt;
  EditLine& line = p.line;
  p.refusal.clear();
  if (p.kind == PROMPT_QUIT) {
    if (key == 'y' || key == 'Y') {
      close_prompt(st);
      act_save(st);
      if (pending_count(st->pending) == 0) return REQUEST_QUIT;
      return REQUEST_NONE;
    }
    if (key == 'n' || key == 'N') return REQUEST_QUIT;
    if (key == 27) {
      close_prompt(st);
      act_say(st, "");
    }
    return REQUEST_NONE;
  }
  const bool word = p.kind == PROMPT_SEARCH || p.kind == PROMPT_FILTER;
  const std::string before = line.bytes;
  switch (key) {
    case 27:
      if (p.kind == PROMPT_SEARCH) {
        browse_stop_work(st, "");
        view_go(&st->view, p.start, browse_page(*st));
      }
      close_prompt(st);
      act_say(st, "");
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
        if (query_prepare(&q)) act_order(st, WORK_FILTER, q, 0, false);
      } else if (p.kind == PROMPT_GO_TO) {
        go_to_number(st);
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
      st->scope = st->scope == QUERY_EVERYWHERE ? QUERY_FIELDS
                  : st->scope == QUERY_FIELDS   ? QUERY_MEMO
                                                : QUERY_EVERYWHERE;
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
