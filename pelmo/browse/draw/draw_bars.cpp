// The title line at the top, and at the bottom the message or the line
// being typed over the line of keys.
#include <string>

#include "host/charset.h"
#include "pelmo/browse/draw/draw.h"
#include "pelmo/browse/draw/draw_text.h"
#include "pelmo/browse/keys/keys.h"
#include "pelmo/browse/text/number_text.h"
#include "pelmo/browse/text/text_cells.h"
#include "pelmo/browse/text/utf8_cells.h"

namespace {

const char* work_name(WorkKind k) {
  switch (k) {
    case WORK_BASE: return "reading the table";
    case WORK_FIND: return "searching";
    case WORK_FILTER: return "filtering";
    case WORK_COUNT: return "counting";
    case WORK_SORT: return "sorting";
    case WORK_NONE: break;
  }
  return "";
}

std::string file_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Takes the sort of the last level, so st.view.levels must not be empty. A negative field means no
// sort and gives "", which draw_title leaves out. The heading is Shift-JIS, the title UTF-8.
std::string sort_words(const BrowseState& st) {
  const ViewSort& s = st.view.levels.back().sort;
  if (s.field < 0) return "";
  const std::string& h = st.columns.col[s.field].heading;
  return "sorted by " + sjis_to_utf8(h.data(), h.size()) + (s.descending ? " down" : " up");
}

const char* scope_words(QueryScope s) {
  switch (s) {
    case QUERY_EVERYWHERE: return "fields and memo";
    case QUERY_FIELDS: return "fields";
    case QUERY_MEMO: return "memo";
  }
  return "";
}

}  // namespace

// The left text (place in the view) is drawn first, because its end column limits how far left the
// notes may begin.
void draw_title(TermGrid* g, const BrowseState& st) {
  const TermStyle style = look(LOOK_TITLE, st.colour);
  grid_fill(g, 0, 0, g->cols, style);
  std::string left = " " + file_name(st.source.path);
  const int64_t n = view_size(st.view);
  if (st.screen == ON_FORM && n > 0) {
    left += "  record " + std::to_string(view_current(st.view));
  }
  // The cursor counts from 0, so 4 in a view of 120 rows reads "5 of 120"; an empty view shows
  // only "0".
  left += "  " + (n > 0 ? text_number(st.view.cursor + 1) + " of " : std::string()) + text_number(n);
  if (st.view.levels.size() > 1) {
    const int64_t base = static_cast<int64_t>(st.view.levels.front().rows.size());
    left += " (of " + text_number(base) + ")";
  }
  std::string right;
  auto add = [&](const std::string& s) {
    if (!s.empty()) right += (right.empty() ? "" : " | ") + s;
  };
  if (st.view.levels.size() > 1) {
    std::string f;
    // Starts at 1 because level 0 is the base the filters narrow; two filters a and b read "a &
    // b".
    for (size_t i = 1; i < st.view.levels.size(); ++i) f += (i > 1 ? " & " : "") + st.view.levels[i].filter;
    add("filter " + f);
  }
  add(sort_words(st));
  if (st.show_marked) add("marked shown");
  if (st.selected_count > 0) add(text_number(st.selected_count) + " selected");
  const size_t changes = pending_count(st.pending);
  if (changes > 0) add(text_number(static_cast<int64_t>(changes)) + (changes == 1 ? " change" : " changes"));
  if (const size_t c = pending_conflicts(st.pending)) add(text_number(static_cast<int64_t>(c)) + " in conflict");
  if (st.read_only) add("read-only");
  if (st.changed_on_disk) add("changed on disk");
  const int end = draw_utf8(g, 0, 0, left, style, g->cols);
  const int want = utf8_columns(right) + 1;
  // Right-aligned with one blank column at the edge, but at least two columns past the left text:
  // with 80 columns and 20 of notes, want is 21 and at is 59; if the left text ends at 60, the
  // notes begin at 62 and are cut at the edge.
  const int at = g->cols - want > end + 2 ? g->cols - want : end + 2;
  draw_utf8(g, at, 0, right, style, g->cols);
}

DrawCursor draw_bottom(TermGrid* g, const BrowseState& st, bool progress) {
  DrawCursor cursor;
  const int msg = g->rows - 2, keys = g->rows - 1;
  // With fewer than three rows the message line would fall on the title's row or above the grid,
  // so nothing is drawn.
  if (msg < 1) return cursor;
  const TermStyle plain = look(LOOK_PLAIN, st.colour);
  const Prompt& p = st.prompt;
  const PendingRecord* here = st.screen == ON_FORM ? pending_find(st.pending, view_current(st.view)) : nullptr;
  const HintContext now{pending_count(st.pending) > 0, !st.read_only,
                        st.screen == ON_CONFLICTS || (here && here->conflict)};
  // Starts as the keys of the screen; a prompt puts its own keys here, and a refusal replaces
  // those in turn.
  std::string hints = browse_hints(st.screen, g->cols, now);
  if (p.kind == PROMPT_QUIT) {
    const size_t n = pending_count(st.pending);
    draw_utf8(g, 0, msg,
              (n == 1 ? std::string("1 change is") : text_number(static_cast<int64_t>(n)) + " changes are") +
                  " not saved: y save and quit, n quit without saving, Esc stay",
              look(LOOK_ERROR, st.colour), g->cols);
    hints = "y save and quit  n quit  Esc stay";
  } else if (p.kind != PROMPT_NONE) {
    std::string label;
    std::string after;
    switch (p.kind) {
      case PROMPT_SEARCH:
      case PROMPT_FILTER:
        label = p.kind == PROMPT_SEARCH ? "search: " : "filter: ";
        after = std::string("  [") + scope_words(st.scope) + (st.fold_width ? ", width folded]" : "]");
        hints = "Enter done  Esc cancel  Tab where  ^W fold width";
        break;
      case PROMPT_EDIT:
      case PROMPT_SET_SELECTED: {
        const std::string& h = st.columns.col[p.field].heading;
        label = sjis_to_utf8(h.data(), h.size()) + ": ";
        after = "  " + std::to_string(p.line.bytes.size()) + "/" + std::to_string(p.line.room);
        if (p.kind == PROMPT_SET_SELECTED) label = "all " + text_number(st.selected_count) + " selected, " + label;
        hints = "Enter keep  Esc cancel  ^U clear";
        break;
      }
      case PROMPT_GO_TO:
        label = "record: ";
        hints = "Enter go  Esc cancel";
        break;
      case PROMPT_NONE:
      case PROMPT_QUIT: break;
    }
    int col = draw_utf8(g, 0, msg, label, look(LOOK_KEY, st.colour), g->cols);
    // Columns left for the typed text once the label, the words after it and a one-column gap are
    // taken: 80 columns, a label of 8 and 24 after it leave 47.
    const int room = g->cols - col - utf8_columns(after) - 1;
    EditLine shown = p.line;
    const int at = edit_line_show(&shown, room < 4 ? 4 : room);
    // The line from its first column shown.
    size_t from = 0;
    int skipped = 0;
    // Steps over whole glyphs, so a two-column glyph cut by the left edge is left out entirely:
    // with first_col 3 and two-column glyphs, skipped ends at 4.
    while (from < shown.bytes.size() && skipped < shown.first_col) {
      const TextGlyph gl = text_glyph_at(shown.bytes.data(), shown.bytes.size(), from);
      skipped += gl.cols;
      from += static_cast<size_t>(gl.bytes);
    }
    const TermStyle field = look(LOOK_HEADING, st.colour);
    const int start = col;
    col = draw_sjis(g, col, msg, shown.bytes.data() + from, shown.bytes.size() - from, field, start + room);
    // The cursor moves left by the columns skipped beyond first_col, since the text was drawn that
    // much further left; in the case above, by 1.
    cursor = DrawCursor{true, start + at - (skipped - shown.first_col), msg};
    draw_utf8(g, col + 1, msg, after, plain, g->cols);
    if (!p.refusal.empty()) {
      hints = p.refusal;
    }
  } else if (progress && st.work.kind != WORK_NONE) {
    // A total of 0 shows 0% instead of dividing by zero. Multiplying first keeps the fraction: 1
    // of 3 gives 33, where dividing first would give 0.
    const int64_t pct = st.work.total > 0 ? st.work.done * 100 / st.work.total : 0;
    draw_utf8(g, 0, msg,
              std::string(work_name(st.work.kind)) + "... " + std::to_string(pct) + "%" +
                  (st.work.kind == WORK_BASE ? "" : "  (Esc stops)"),
              look(LOOK_NOTE, st.colour), g->cols);
  } else if (!st.message.empty()) {
    draw_utf8(g, 0, msg, st.message, look(st.message_kind == MESSAGE_ERROR ? LOOK_ERROR : LOOK_PLAIN, st.colour),
              g->cols);
  }
  // The keys' names stand out from what they do.
  const bool refusal = p.kind != PROMPT_NONE && !p.refusal.empty();
  if (refusal) {
    draw_utf8(g, 0, keys, hints, look(LOOK_ERROR, st.colour), g->cols);
    return cursor;
  }
  int col = 0;
  bool name = true;
  // Two spaces open a key name and a single space closes it: in "Enter done  Esc cancel" the space
  // after Enter turns name off, and the second of the two spaces turns it on for Esc. Further
  // single spaces, as in "save and quit", change nothing.
  for (size_t i = 0; i < hints.size() && col < g->cols; ++i) {
    if (i > 0 && hints[i] == ' ' && hints[i - 1] == ' ')
      name = true;
    else if (hints[i] == ' ' && name && i > 0 && hints[i - 1] != ' ')
      name = false;
    const char c = hints[i];
    col += grid_put(g, col, keys, &c, 1, 1, look(name && c != ' ' ? LOOK_KEY : LOOK_PLAIN, st.colour), g->cols);
  }
  return cursor;
}
