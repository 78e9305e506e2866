// The screens that are lists: the counts of a column's values, the keys,
// and the records a save found changed by another program.
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/charset.h"
#include "pelmo/browse/draw/draw.h"
#include "pelmo/browse/draw/draw_text.h"
#include "pelmo/browse/keys/keys.h"
#include "pelmo/browse/text/number_text.h"
#include "pelmo/browse/view/query.h"

namespace {

constexpr int FIRST_ROW = 2;  // below the title and the list's heading

// Row 1 is filled to the full width before the text, so the heading style runs on past the end of
// the words.
void heading(TermGrid* g, const BrowseState& st, const std::string& text) {
  const TermStyle s = look(LOOK_HEADING, st.colour);
  grid_fill(g, 0, 1, g->cols, s);
  draw_utf8(g, 0, 1, text, s, g->cols);
}

}  // namespace

// Draws one line per distinct value from the top of the list: its count, its share of the total
// and the value itself. The total is summed again from the entries at each draw.
void draw_counts_screen(TermGrid* g, const BrowseState& st) {
  const CountTable& t = st.counts;
  const std::string& h = st.columns.col[st.counts_field].heading;
  int64_t total = 0;
  for (const CountEntry& e : t.entries) total += e.count;
  // The count column takes its width from the first entry alone. A longer count further down gets
  // no padding and pushes its own line to the right.
  const std::string count_words = text_number(t.entries.empty() ? 0 : t.entries.front().count);
  // Five is the length of the word "count", which has to fit over the numbers. With a first count
  // seven characters long, the heading gets two blanks before the word.
  const int count_cols = std::max<int>(5, static_cast<int>(count_words.size()));
  std::string head = std::string(static_cast<size_t>(count_cols) - 5, ' ') + "count      %  ";
  // The column's heading is Shift-JIS, and the line is drawn as UTF-8, so it is converted before
  // it is joined to the rest.
  head += sjis_to_utf8(h.data(), h.size()) + ": " + text_number(static_cast<int64_t>(t.entries.size())) +
          " values in " + text_number(total) + " records";
  heading(g, st, head);
  const int lines = browse_page(st);
  for (int k = 0; k < lines; ++k) {
    const int64_t at = st.counts_list.top + k;
    if (at >= static_cast<int64_t>(t.entries.size())) break;
    const CountEntry& e = t.entries[static_cast<size_t>(at)];
    const int row = FIRST_ROW + k;
    const bool cursor = at == st.counts_list.cursor;
    const TermStyle s = look(cursor ? LOOK_CURSOR : LOOK_PLAIN, st.colour);
    grid_fill(g, 0, row, g->cols, s);
    std::string n = text_number(e.count);
    n.insert(0, static_cast<size_t>(std::max<int>(0, count_cols - static_cast<int>(n.size()))), ' ');
    char pct[16];
    // One record of 8 gives "  12.5%". A total of zero prints 0.0 and so avoids a division by
    // zero.
    std::snprintf(pct, sizeof pct, "%6.1f%%",
                  total > 0 ? 100.0 * static_cast<double>(e.count) / static_cast<double>(total) : 0.0);
    int col = grid_put_ascii(g, 0, row, n + " " + pct + "  ", s, g->cols);
    const std::string_view v = counts_value(t, e);
    // An empty value would leave nothing to see on its line, so a remark stands in for it, in the
    // note look laid over the line's own.
    if (v.empty()) {
      draw_utf8(g, col, row, "(empty)", look_over(cursor ? LOOK_CURSOR : LOOK_PLAIN, LOOK_NOTE, st.colour), g->cols);
    } else {
      draw_sjis(g, col, row, v.data(), v.size(), s, g->cols);
    }
  }
}

// The lines come ready made from browse_help_lines. This only shows the part of them from the
// list's top that fits on the page.
void draw_help_screen(TermGrid* g, const BrowseState& st) {
  heading(g, st, "keys (Esc goes back)");
  const std::vector<std::string>& lines = browse_help_lines();
  const int page = browse_page(st);
  for (int k = 0; k < page; ++k) {
    const int64_t at = st.help_list.top + k;
    if (at >= static_cast<int64_t>(lines.size())) break;
    const TermStyle s = look(at == st.help_list.cursor ? LOOK_CURSOR : LOOK_PLAIN, st.colour);
    grid_fill(g, 0, FIRST_ROW + k, g->cols, s);
    draw_utf8(g, 0, FIRST_ROW + k, lines[static_cast<size_t>(at)], s, g->cols);
  }
}

void draw_conflicts_screen(TermGrid* g, const BrowseState& st) {
  // The list is gathered anew at each draw, and the list's top and cursor are positions in it. A
  // conflict that is settled drops out, and the later ones move up.
  std::vector<int32_t> recs;
  for (const auto& [rec, r] : st.pending.records)
    if (r.conflict) recs.push_back(rec);
  heading(g, st, "changed by another program, not written: o keeps yours, t takes theirs");
  const int page = browse_page(st);
  // The 22 columns are 10 for the number, 11 for the field's name and 1 between the halves. At 80
  // columns each half is 29: "yours" runs from 21 to 49 and "disk" from 51 to 79. The floor of 10
  // leaves a value at least 4 columns after "yours ".
  const int half = std::max(10, (g->cols - 22) / 2);
  for (int k = 0; k < page; ++k) {
    const int64_t at = st.conflicts_list.top + k;
    if (at >= static_cast<int64_t>(recs.size())) break;
    const PendingRecord& r = st.pending.records.at(recs[static_cast<size_t>(at)]);
    const int row = FIRST_ROW + k;
    const bool cursor = at == st.conflicts_list.cursor;
    const Look base = cursor ? LOOK_CURSOR : LOOK_PLAIN;
    const TermStyle s = look(base, st.colour);
    grid_fill(g, 0, row, g->cols, s);
    std::string num = std::to_string(recs[static_cast<size_t>(at)]);
    num.insert(0, static_cast<size_t>(std::max<int>(0, 8 - static_cast<int>(num.size()))), ' ');
    int col = grid_put_ascii(g, 0, row, num + "  ", s, g->cols);
    // The first field where the two differ (the flag, when only it does).
    int field = -1, more = 0;
    for (int f = 0; f < GRID_FIELDS; ++f) {
      const LayoutField& lf = LAYOUT_FIELD_AT[static_cast<size_t>(f)];
      // This compares the pending copy with what is on disk now, not with what was first read, so
      // a field where both sides hold the same new value is not listed.
      if (std::memcmp(r.now + 1 + lf.offset, r.disk + 1 + lf.offset, static_cast<size_t>(lf.width)) == 0) continue;
      if (field < 0)
        field = f;
      else
        ++more;
    }
    // With all fields equal, the conflict lies in the flag or the memo text, so both marks are
    // shown, and the memo is named if it was changed here.
    if (field < 0) {
      col = draw_utf8(g, col, row,
                      std::string("mark: yours ") + (r.now[0] == '*' ? "*" : "none") + ", on disk " +
                          (r.disk[0] == '*' ? "*" : "none") + (r.memo_changed ? "; memo text" : ""),
                      s, g->cols);
      continue;
    }
    const std::string& h = st.columns.col[field].heading;
    const int label_at = col;
    col = draw_sjis(g, col, row, h.data(), h.size(), look_over(base, LOOK_KEY, st.colour), label_at + 10);
    // A short name is padded out to its 10 columns, so that "yours" starts in the same column on
    // every line that shows a field.
    col = std::max(col, label_at + 10) + 1;
    col = draw_utf8(g, col, row, "yours ", s, g->cols);
    const std::string mine = query_field_value(r.now, field), theirs = query_field_value(r.disk, field);
    // The 6 columns of "yours " are already behind col, so they are taken off the half again.
    const int stop = std::min(g->cols, col + half - 6);
    draw_sjis(g, col, row, mine.data(), mine.size(), look_over(base, LOOK_CHANGED, st.colour), stop);
    // The second half starts from stop, not from where the first value ended, which keeps the disk
    // values in line.
    col = stop + 1;
    col = draw_utf8(g, col, row, "disk ", s, g->cols);
    col = draw_sjis(g, col, row, theirs.data(), theirs.size(), look_over(base, LOOK_CONFLICT, st.colour), g->cols);
    if (more > 0) draw_utf8(g, col + 1, row, "(+" + std::to_string(more) + ")", s, g->cols);
  }
}
