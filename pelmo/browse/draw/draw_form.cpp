// The form of one record: the nine fields under their captions as labels,
// a changed field with what it held before, a field in conflict with what
// the file holds now; then the memo text laid out in the screen's width,
// from the line the memo pane is scrolled to.
#include <algorithm>
#include <cstring>

#include "pelmo/browse/draw/draw.h"
#include "pelmo/browse/draw/draw_text.h"
#include "pelmo/browse/text/memo_wrap.h"
#include "pelmo/browse/text/number_text.h"
#include "pelmo/browse/view/query.h"
#include "pelmo/browse/text/text_cells.h"

namespace {

// Row 0 holds the title.
constexpr int FIRST_FIELD_ROW = 1;

// Compares the stored bytes, not the shown text. The 1 steps over the deletion flag ahead of the
// image, so a changed flag alone marks no field.
bool field_differs(const unsigned char* a, const unsigned char* b, int field) {
  const LayoutField& f = LAYOUT_FIELD_AT[static_cast<size_t>(field)];
  return std::memcmp(a + 1 + f.offset, b + 1 + f.offset, static_cast<size_t>(f.width)) != 0;
}

// One line of the memo text: tabs as spaces to the next multiple of 8.
void draw_memo_line(TermGrid* g, int row, const std::string& text, const WrapLine& l, TermStyle style) {
  // The text begins at screen column 1, so tab stops are measured from col - 1: a tab at screen
  // column 4 is at text column 3 and fills 5 cells.
  int col = 1;
  for (size_t i = l.start; i < l.end && col < g->cols;) {
    if (text[i] == '\t') {
      const int w = memo_tab_width(col - 1);
      grid_fill(g, col, row, w, style);
      col += w;
      ++i;
      continue;
    }
    // The limit is l.end, not the end of the text, so that no glyph reaches into the next line.
    const TextGlyph gl = text_glyph_at(text.data(), l.end, i);
    col += draw_glyph(g, col, row, gl, style, g->cols);
    i += static_cast<size_t>(gl.bytes);
  }
}

}  // namespace

// Reads the record from the file at each call and shows the pending change in its place when there
// is one. The memo lines come already wrapped in st.form.
void draw_form_screen(TermGrid* g, const BrowseState& st) {
  const int32_t rec = view_current(st.view);
  if (rec == 0) {
    draw_utf8(g, 1, 2, "no record", look(LOOK_NOTE, st.colour), g->cols);
    return;
  }
  BrowseRecord read;
  if (!source_read(&st.source, rec, read)) {
    draw_utf8(g, 1, 2, "record " + std::to_string(rec) + " cannot be read", look(LOOK_ERROR, st.colour), g->cols);
    return;
  }
  const PendingRecord* change = pending_find(st.pending, rec);
  const unsigned char* shown = change ? change->now : read;
  // The widest heading, but at least 8, so that the values line up: labels of 10 columns put them
  // at column 13.
  int label_cols = 8;
  for (int f = 0; f < GRID_FIELDS; ++f) {
    const std::string& h = st.columns.col[f].heading;
    label_cols = std::max(label_cols, text_columns(h.data(), h.size()));
  }
  const int value_at = 1 + label_cols + 2;
  for (int f = 0; f < GRID_FIELDS; ++f) {
    const int row = FIRST_FIELD_ROW + f;
    // The last two rows belong to draw_bottom.
    if (row >= g->rows - 2) break;
    const bool current = f == st.form.field && !st.form.memo_pane;
    const std::string& h = st.columns.col[f].heading;
    draw_sjis(g, 1, row, h.data(), h.size(), look(LOOK_HEADING, st.colour), 1 + label_cols);
    const std::string value = query_field_value(shown, f);
    Look over = LOOK_PLAIN;
    const unsigned char* other = nullptr;
    const char* other_words = "";
    // Tested before the plain change, so a field that differs from what the file holds now shows
    // those bytes, not the ones first read. In a record in conflict, a field where disk and now
    // agree can still show "was: ".
    if (change && change->conflict && field_differs(change->disk, change->now, f)) {
      over = LOOK_CONFLICT;
      other = change->disk;
      other_words = "on disk: ";
    } else if (change && field_differs(change->read, change->now, f)) {
      over = LOOK_CHANGED;
      other = change->read;
      other_words = "was: ";
    }
    // A value shown with escapes can be wider than its field: the form has the room.
    const int width = std::max(LAYOUT_FIELD_AT[static_cast<size_t>(f)].width, text_columns(value.data(), value.size()));
    TermStyle s = look(over, st.colour);
    if (current) s = look_over(LOOK_CURSOR, over, st.colour);
    // Filled before the value is drawn, so that the style covers the whole field even where the
    // value is short.
    grid_fill(g, value_at, row, width, s);
    int col = draw_sjis(g, value_at, row, value.data(), value.size(), s, value_at + width);
    col = std::max(col, value_at + width) + 2;
    if (other) {
      const std::string was = query_field_value(other, f);
      col = draw_utf8(g, col, row, other_words, look(LOOK_NOTE, st.colour), g->cols);
      draw_sjis(g, col, row, was.data(), was.size(), look(over, st.colour), g->cols);
    }
  }
  // The memo pane.
  const int head = FIRST_FIELD_ROW + GRID_FIELDS;
  if (head >= g->rows - 2) return;
  const FormState& fs = st.form;
  std::string title = "memo";
  if (change && change->memo_changed) title += " (changed, not saved)";
  if (!fs.lines.empty()) {
    const int64_t last = std::min<int64_t>(fs.memo_top + browse_memo_page(st), static_cast<int64_t>(fs.lines.size()));
    title += ": lines " + text_number(fs.memo_top + 1) + "-" + text_number(last) + " of " +
             text_number(static_cast<int64_t>(fs.lines.size()));
  }
  // Taken from shown, so a mark not yet saved counts too.
  if (shown[0] == '*') title += "    marked as deleted";
  const TermStyle pane = look(fs.memo_pane ? LOOK_HEADING_CURRENT : LOOK_HEADING, st.colour);
  grid_fill(g, 0, head, g->cols, pane);
  draw_utf8(g, 1, head, title, pane, g->cols);
  // With no lines to show, the note takes their place right under the heading.
  if (!fs.memo_note.empty() && fs.lines.empty()) {
    draw_utf8(g, 1, head + 1, fs.memo_note, look(LOOK_NOTE, st.colour), g->cols);
    return;
  }
  const TermStyle text = look(change && change->memo_changed ? LOOK_CHANGED : LOOK_PLAIN, st.colour);
  const int lines = browse_memo_page(st);
  for (int k = 0; k < lines; ++k) {
    const int64_t at = fs.memo_top + k;
    if (at >= static_cast<int64_t>(fs.lines.size())) break;
    draw_memo_line(g, head + 1 + k, fs.memo, fs.lines[static_cast<size_t>(at)], text);
  }
  // The note follows the last memo line, and only when that line is in view and a row is free
  // above the bottom two: with head 10, top 20, 25 lines and 24 rows it goes to row 16, which is
  // less than 22.
  if (!fs.memo_note.empty() && fs.memo_top + lines >= static_cast<int64_t>(fs.lines.size()) &&
      head + 1 + static_cast<int>(fs.lines.size() - fs.memo_top) < g->rows - 2)
    draw_utf8(g, 1, head + 1 + static_cast<int>(fs.lines.size() - fs.memo_top), fs.memo_note,
              look(LOOK_NOTE, st.colour), g->cols);
}
