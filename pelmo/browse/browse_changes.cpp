// The keys that change records: the selection, the deletion mark, a field's
// value, the save and what it tells.
#include <algorithm>
#include <cstring>

#include "pelmo/browse/actions.h"
#include "pelmo/browse/text/number_text.h"
#include "pelmo/browse/data/save.h"

// Record rec selected, or no longer.
void act_toggle_select(BrowseState* st, int32_t rec) {
  const size_t word = static_cast<size_t>(rec) / 64;
  if (st->selected.size() <= word) st->selected.resize(word + 1, 0);
  const uint64_t bit = uint64_t{1} << (rec % 64);
  st->selected_count += (st->selected[word] & bit) ? -1 : 1;
  st->selected[word] ^= bit;
}

// d: the deletion mark set, or taken off where every record has it.
void act_mark(BrowseState* st) {
  int32_t rec = 0;
  BrowseRecord read;
  if (!act_current_record(st, &rec, read)) return;
  // The selected records when this is one of them, else this one.
  const std::vector<int32_t> recs =
      st->selected_count > 0 && browse_is_selected(*st, rec) ? act_selected(*st) : std::vector<int32_t>{rec};
  // Marked all: the marks come off; else every one is marked.
  std::vector<unsigned char> bytes(recs.size() * LAYOUT_RECORD_LENGTH);
  if (!source_read_many(&st->source, recs.data(), static_cast<int>(recs.size()), bytes.data())) {
    act_refuse(st, "a record cannot be read");
    return;
  }
  bool all_marked = true;
  for (size_t k = 0; k < recs.size(); ++k)
    all_marked = all_marked && pending_view(st->pending, recs[k], bytes.data() + k * LAYOUT_RECORD_LENGTH)[0] == '*';
  const unsigned char flag = all_marked ? ' ' : '*';
  pending_begin(&st->pending);
  for (size_t k = 0; k < recs.size(); ++k)
    pending_set_flag(&st->pending, recs[k], bytes.data() + k * LAYOUT_RECORD_LENGTH, flag);
  act_say(st, std::string(recs.size() == 1 ? "record " + std::to_string(rec)
                                           : text_number(static_cast<int64_t>(recs.size())) + " records") +
                  (flag == '*' ? " marked as deleted" : ": mark taken off") + ", not saved yet");
  if (st->screen == ON_GRID && recs.size() == 1) view_move(&st->view, 1, browse_page(*st));
}

// e: the current field's value in the line.
void act_edit_field(BrowseState* st) {
  int32_t rec = 0;
  BrowseRecord read;
  if (!act_current_record(st, &rec, read)) return;
  // The grid's current column, or the form's field.
  const int field = st->screen == ON_FORM ? st->form.field : st->columns.current;
  char cut[LAYOUT_WIDEST_FIELD + 1];
  layout_cut_field(reinterpret_cast<const char*>(pending_view(st->pending, rec, read) + 1), field, cut);
  const int width = LAYOUT_FIELD_AT[static_cast<size_t>(field)].width;
  act_open_prompt(st, PROMPT_EDIT, std::string(cut, static_cast<size_t>(width)), width);
  st->prompt.field = field;
  st->prompt.rec = rec;
  std::memcpy(st->prompt.read, read, sizeof read);
}

// ^S: the changes saved (browse_save), the database opened again to read
// what was written, and what the save found told.
BrowseRequest act_save(BrowseState* st) {
  if (!act_writable(st)) return REQUEST_NONE;
  if (pending_count(st->pending) == 0) {
    act_say(st, "nothing to save");
    return REQUEST_NONE;
  }
  const bool changed_before = st->changed_on_disk || source_changed_on_disk(&st->source);
  const SaveOutcome out = browse_save(st->source.path.c_str(), &st->pending);
  // What the save wrote (new memo texts among it) is read from here on.
  std::string why;
  const std::string path = st->source.path;
  if (source_open(&st->source, path.c_str(), &why) != 0) act_refuse(st, path + ": " + why);
  st->changed_on_disk = changed_before;
  st->form.memo_rec = 0;
  std::string text;
  if (out.busy) {
    act_refuse(st, "not saved: the table is in use by another program; try again");
    return REQUEST_NONE;
  }
  text = out.written == 1 ? "1 record saved" : text_number(out.written) + " records saved";
  if (out.conflicts > 0) {
    text += ", " + text_number(out.conflicts) + " not: another program changed " +
            (out.conflicts == 1 ? "it" : "them") + " meanwhile";
    st->conflicts_list = ListState{};
    st->screen = ON_CONFLICTS;
  }
  if (!out.failure.empty()) {
    // Nothing written, every change kept; or written, and finished when the
    // database was opened again just now.
    act_refuse(st, out.written > 0 ? text + " (" + out.failure + ")" : "not saved, the changes stay: " + out.failure);
    return REQUEST_NONE;
  }
  act_say(st, text, out.conflicts > 0 ? MESSAGE_ERROR : MESSAGE_INFO);
  return REQUEST_NONE;
}
