// The grid: a heading line of the columns shown, then one line per record
// of the view from the top of the page: its number, its marks (* marked as
// deleted, ~ changed and not saved, ! in conflict, + selected), and its
// fields cut to their columns.
#include <algorithm>
#include <cstring>
#include <vector>

#include "pelmo/browse/draw/draw.h"
#include "pelmo/browse/draw/draw_text.h"
#include "pelmo/browse/text/text_cells.h"

namespace {

// Whether field differs between two records (flag and image).
bool field_differs(const unsigned char* a, const unsigned char* b, int field) {
  // Byte 0 of a record is its flag and the image follows, so a field's offset counts from byte 1.
  // The raw bytes are compared, so a difference in padding alone also counts.
  const LayoutField& f = LAYOUT_FIELD_AT[static_cast<size_t>(field)];
  return std::memcmp(a + 1 + f.offset, b + 1 + f.offset, static_cast<size_t>(f.width)) != 0;
}

// Paints row 1 across its full width first, then each column's heading over it in the places that
// columns_layout worked out, so the gaps between columns keep the heading style.
void draw_heading(TermGrid* g, const BrowseState& st, const ColumnPlace* places, int n, int lead) {
  const int row = 1;
  const TermStyle heading = look(LOOK_HEADING, st.colour);
  grid_fill(g, 0, row, g->cols, heading);
  // The lead is the number's digits, a blank, three mark columns and a blank. With a lead of 11
  // the number takes columns 0 to 5, the marks 7 to 9, and the fields can start at 11.
  // draw_grid_screen uses the same 5, so the two must change together.
  const int digits = lead - 5;
  std::string rec = "rec";
  if (static_cast<int>(rec.size()) < digits) rec.insert(0, static_cast<size_t>(digits) - rec.size(), ' ');
  grid_put_ascii(g, 0, row, rec, heading, g->cols);
  for (int i = 0; i < n; ++i) {
    const ColumnPlace& p = places[i];
    const std::string& h = st.columns.col[p.field].heading;
    // The current column stands out only while the grid itself is the screen in use.
    const TermStyle s =
        look(p.field == st.columns.current && st.screen == ON_GRID ? LOOK_HEADING_CURRENT : LOOK_HEADING, st.colour);
    grid_fill(g, p.x, row, p.shown, s);
    draw_sjis(g, p.x, row, h.data(), h.size(), s, p.x + p.shown);
  }
}

}  // namespace

// Lays out the columns once for the heading and all lines, reads the page's records in one call,
// then draws each line from its pending copy if it has one, else from the bytes read.
void draw_grid_screen(TermGrid* g, const BrowseState& st) {
  const int lead = browse_lead(st);
  ColumnPlace places[GRID_FIELDS];
  const int n = columns_layout(st.columns, g->cols, lead, places);
  draw_heading(g, st, places, n, lead);
  const int page = browse_page(st);
  const std::vector<int32_t>& rows = view_rows(st.view);
  const int64_t first = st.view.top;
  // The last page may be short: with a page of 20, 25 rows and the top at 10, count is 15. A top
  // at or past the end gives zero or less, which the next test catches before count sizes a
  // buffer.
  const int64_t count = std::min<int64_t>(page, static_cast<int64_t>(rows.size()) - first);
  if (count <= 0) {
    // The running read is tested first, because an empty view says nothing about the filter until
    // the table has been read.
    const char* why = st.work.kind == WORK_BASE   ? "reading the table..."
                      : st.view.levels.size() > 1 ? "no record passes the filter (Esc takes it off)"
                                                  : "no file records";
    draw_utf8(g, lead, 2, why, look(LOOK_NOTE, st.colour), g->cols);
    return;
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(count) * LAYOUT_RECORD_LENGTH);
  // One result stands for the whole page: if the read fails, every line shows its number and the
  // error, even a line with a pending change.
  const bool read = source_read_many(&st.source, rows.data() + first, static_cast<int>(count), bytes.data());
  const int digits = lead - 5;
  for (int64_t k = 0; k < count; ++k) {
    const int row = 2 + static_cast<int>(k);
    const int32_t rec = rows[static_cast<size_t>(first + k)];
    // The cursor is a position in the view, not a record number, so it is compared with first + k
    // and not with rec.
    const bool on_cursor = first + k == st.view.cursor;
    const Look base = on_cursor ? LOOK_CURSOR : LOOK_PLAIN;
    const TermStyle line = look(base, st.colour);
    grid_fill(g, 0, row, g->cols, line);
    std::string num = std::to_string(rec);
    if (static_cast<int>(num.size()) < digits) num.insert(0, static_cast<size_t>(digits) - num.size(), ' ');
    grid_put_ascii(g, 0, row, num, line, g->cols);
    if (!read) {
      draw_utf8(g, lead, row, "(cannot be read)", look_over(base, LOOK_ERROR, st.colour), g->cols);
      continue;
    }
    const unsigned char* as_read = bytes.data() + static_cast<size_t>(k) * LAYOUT_RECORD_LENGTH;
    const PendingRecord* change = pending_find(st.pending, rec);
    const unsigned char* shown = change ? change->now : as_read;
    const int marks = digits + 1;
    if (shown[0] == '*') grid_put(g, marks, row, "*", 1, 1, look_over(base, LOOK_MARK, st.colour), g->cols);
    if (change) {
      const bool conflict = change->conflict;
      // Conflict and change share one mark column, and the conflict sign takes the place of the
      // change sign.
      grid_put(g, marks + 1, row, conflict ? "!" : "~", 1, 1,
               look_over(base, conflict ? LOOK_CONFLICT : LOOK_CHANGED, st.colour), g->cols);
    }
    if (browse_is_selected(st, rec))
      grid_put(g, marks + 2, row, "+", 1, 1, look_over(base, LOOK_SELECTED, st.colour), g->cols);
    char cut[LAYOUT_IMAGE_LENGTH];
    // The flag byte is skipped, and the fields are then found in cut at their layout offsets.
    layout_cut_record(reinterpret_cast<const char*>(shown + 1), cut);
    for (int i = 0; i < n; ++i) {
      const ColumnPlace& p = places[i];
      const LayoutField& f = LAYOUT_FIELD_AT[static_cast<size_t>(p.field)];
      Look over = base;
      // In a conflict, a field that differs from the disk copy gets the conflict look. One that
      // agrees with the disk but differs from what was first read falls through to the changed
      // look.
      if (change && change->conflict && field_differs(change->disk, change->now, p.field)) {
        over = LOOK_CONFLICT;
      } else if (change && field_differs(change->read, change->now, p.field)) {
        over = LOOK_CHANGED;
      }
      TermStyle s = over == base ? line : look_over(base, over, st.colour);
      // An unchanged cell passes LOOK_PLAIN, not the line's look: without colour, LOOK_CURSOR
      // would add reverse and the cell would stand out less from its line.
      if (on_cursor && p.field == st.columns.current)
        s = look_over(LOOK_CURSOR_CELL, over == base ? LOOK_PLAIN : over, st.colour);
      // The fill comes before the text, so the cell keeps its style over the part that the trimmed
      // value leaves empty.
      grid_fill(g, p.x, row, p.shown, s);
      draw_sjis(g, p.x, row, cut + f.offset, static_cast<size_t>(layout_trimmed_width(cut + f.offset, f.width)), s,
                p.x + p.shown);
    }
  }
}
