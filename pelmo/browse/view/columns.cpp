/*
 * Keeps the grid's headings, widths and hidden flags, and turns them into places on a line. Layout
 * changes nothing: it sets the fixed column first, then the shown columns from the first scrolled
 * one until the line is full. Moving, hiding and widening change the state and then run the follow
 * step, which repeats the layout while scrolling right until the current column fits. Initialising
 * comes before all of these.
 */
#include "pelmo/browse/view/columns.h"

#include <algorithm>

#include "pelmo/browse/text/text_cells.h"

std::string columns_heading(const unsigned char* caption_image, int field) {
  const LayoutField& f = LAYOUT_FIELD_AT[static_cast<size_t>(field)];
  // Without a caption image, or for a field before the caption fields, the layout's own name is
  // the heading.
  if (field < LAYOUT_FIRST_CAPTION_FIELD || !caption_image) return f.name;
  char cut[LAYOUT_WIDEST_FIELD + 1];
  layout_cut_field(reinterpret_cast<const char*>(caption_image), field, cut);
  std::string s(cut, static_cast<size_t>(f.width));
  // Spaces and ideographic spaces (8140h) at either end are not part of it.
  size_t a = 0, b = s.size();
  // Both kinds of space may be mixed, so each pass removes one of either until neither is found.
  for (;;) {
    if (a < b && s[a] == ' ') {
      ++a;
    } else if (a + 1 < b && s.compare(a, 2, "\x81\x40") == 0) {
      a += 2;
    } else {
      break;
    }
  }
  // From the back, the bytes 81h 40h may be the end of one character and an @, as in 83h 81h 40h;
  // the pair is removed only if a character starts at its first byte.
  for (;;) {
    if (b > a && s[b - 1] == ' ') {
      --b;
    } else if (b >= a + 2 && s.compare(b - 2, 2, "\x81\x40") == 0 && text_char_before(s.data(), b) == b - 2) {
      b -= 2;
    } else {
      break;
    }
  }
  return a < b ? s.substr(a, b - a) : std::string(f.name);
}

void columns_init(GridColumns* c, const unsigned char* caption_image) {
  for (int i = 0; i < GRID_FIELDS; ++i) {
    GridColumn& g = c->col[i];
    g.heading = columns_heading(caption_image, i);
    // The heading is set before this line because its columns count towards the width.
    g.width = std::max(LAYOUT_FIELD_AT[static_cast<size_t>(i)].width, text_columns(g.heading.data(), g.heading.size()));
    g.hidden = false;
  }
  c->current = 0;
  c->first_scrolled = 1;
}

int columns_layout(const GridColumns& c, int screen_cols, int lead, ColumnPlace* out) {
  int n = 0, x = lead;
  auto place = [&](int field) {
    if (x >= screen_cols) return;
    const int w = c.col[field].width;
    // On 80 columns, a column of width 12 at 75 is shown 5 wide; x then passes the edge and later
    // fields are not placed.
    out[n++] = {field, x, std::min(w, screen_cols - x)};
    x += w + 1;
  };
  if (!c.col[GRID_FIXED].hidden) place(GRID_FIXED);
  for (int f = c.first_scrolled; f < GRID_FIELDS; ++f)
    if (f != GRID_FIXED && !c.col[f].hidden) place(f);
  return n;
}

namespace {

bool shown(const GridColumns& c, int f) { return f >= 0 && f < GRID_FIELDS && !c.col[f].hidden; }

}  // namespace

void columns_follow(GridColumns* c, int screen_cols, int lead) {
  if (c->first_scrolled < 1) c->first_scrolled = 1;
  // The current column may have been hidden; the first shown one takes its place before any
  // scrolling is worked out.
  if (!shown(*c, c->current)) {
    for (int f = 0; f < GRID_FIELDS; ++f)
      if (shown(*c, f)) {
        c->current = f;
        break;
      }
  }
  if (c->current == GRID_FIXED) return;
  if (c->current < c->first_scrolled) {
    c->first_scrolled = c->current;
    return;
  }
  // Scroll right until the current column stands whole (or is the first
  // scrolled one: a column wider than the room is shown cut).
  for (;;) {
    // Say 40 columns, lead 8 and widths of 12: field 2 starts at 34 and shows 6, so field 1
    // scrolls off and field 2 stands whole at 21.
    ColumnPlace p[GRID_FIELDS];
    const int n = columns_layout(*c, screen_cols, lead, p);
    bool whole = false;
    for (int i = 0; i < n; ++i)
      if (p[i].field == c->current) whole = p[i].shown == c->col[c->current].width;
    if (whole || c->first_scrolled >= c->current) return;
    ++c->first_scrolled;
  }
}

void columns_move(GridColumns* c, int delta, int screen_cols, int lead) {
  if (delta == -2 || delta == 2) {
    // The first or last shown column is sought from its own end inwards, hence the step against
    // the sign of delta.
    const int step = delta > 0 ? -1 : 1;
    for (int f = delta > 0 ? GRID_FIELDS - 1 : 0; f >= 0 && f < GRID_FIELDS; f += step)
      if (shown(*c, f)) {
        c->current = f;
        break;
      }
  } else {
    // If no shown column lies that way, the current one stays.
    for (int f = c->current + delta; f >= 0 && f < GRID_FIELDS; f += delta)
      if (shown(*c, f)) {
        c->current = f;
        break;
      }
  }
  columns_follow(c, screen_cols, lead);
}

void columns_hide_current(GridColumns* c, int screen_cols, int lead) {
  int count = 0;
  for (int f = 0; f < GRID_FIELDS; ++f) count += shown(*c, f) ? 1 : 0;
  // Hiding the only shown column would leave the cursor nowhere to stand.
  if (count <= 1) return;
  const int was = c->current;
  c->col[was].hidden = true;
  columns_move(c, 1, screen_cols, lead);
  if (c->current == was) columns_move(c, -1, screen_cols, lead);
}

void columns_show_all(GridColumns* c) {
  for (GridColumn& g : c->col) g.hidden = false;
}

void columns_widen(GridColumns* c, int delta, int screen_cols, int lead) {
  GridColumn& g = c->col[c->current];
  // A column made wider may no longer fit where it stands, so the follow step comes after the
  // change.
  g.width = std::clamp(g.width + delta, GRID_MIN_WIDTH, GRID_MAX_WIDTH);
  columns_follow(c, screen_cols, lead);
}
