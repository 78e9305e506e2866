// The memo text of the form's record, read and laid out in the screen's
// width when the record or the width changes.
#include <algorithm>

#include "pelmo/browse/actions.h"
#include "pelmo/browse/text/number_text.h"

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
    if (length > SHOWN)
      f.memo_note = "the text goes on for " + text_number(length - SHOWN) + " more bytes (m edits it whole)";
  }
  memo_wrap(f.memo.data(), f.memo.size(), cols, &f.lines);
  if (f.lines.empty() && f.memo_note.empty()) f.memo_note = "an empty memo text";
}
