/*
 * Turns the parts of the screen into styles and puts text into the grid's cells. look gives the
 * style of one part, and look_over lays a second part's style on it for cells that are two things
 * at once. The text functions step through a string glyph by glyph, moving the byte position by
 * the glyph's bytes and the column by the columns taken, and return the next free column so that
 * calls can be chained along a row.
 */
#include "pelmo/browse/draw/draw_text.h"

#include "pelmo/browse/text/text_cells.h"
#include "pelmo/browse/text/utf8_cells.h"

// With colour, a TermStyle assignment replaces the whole style, attributes included, so nothing of
// the plain setting above it carries over.
TermStyle look(Look l, bool colour) {
  TermStyle s;
  switch (l) {
    case LOOK_PLAIN: break;
    case LOOK_TITLE:
      s.attrs = TERM_REVERSE;
      if (colour) s = TermStyle{7, 4, TERM_BOLD};
      break;
    case LOOK_HEADING: s.attrs = TERM_BOLD | TERM_UNDERLINE; break;
    case LOOK_HEADING_CURRENT: s.attrs = TERM_BOLD | TERM_REVERSE; break;
    case LOOK_CURSOR:
      s.attrs = TERM_REVERSE;
      if (colour) s = TermStyle{0, 6, 0};
      break;
    case LOOK_CURSOR_CELL:
      s.attrs = TERM_BOLD | TERM_UNDERLINE;
      if (colour) s = TermStyle{0, 3, TERM_BOLD};
      break;
    case LOOK_CHANGED:
      s.attrs = TERM_UNDERLINE;
      if (colour) s = TermStyle{3, TERM_DEFAULT, TERM_BOLD};
      break;
    case LOOK_CONFLICT:
      s.attrs = TERM_UNDERLINE | TERM_BOLD;
      if (colour) s = TermStyle{1, TERM_DEFAULT, TERM_BOLD};
      break;
    case LOOK_MARK:
      if (colour) s = TermStyle{1, TERM_DEFAULT, TERM_BOLD};
      break;
    case LOOK_SELECTED:
      s.attrs = TERM_BOLD;
      if (colour) s = TermStyle{2, TERM_DEFAULT, TERM_BOLD};
      break;
    case LOOK_ERROR:
      s.attrs = TERM_BOLD;
      if (colour) s = TermStyle{1, TERM_DEFAULT, TERM_BOLD};
      break;
    case LOOK_KEY: s.attrs = TERM_BOLD; break;
    case LOOK_NOTE:
      if (colour) s = TermStyle{4, TERM_DEFAULT, 0};
      break;
  }
  return s;
}

// The background stays that of under; the foreground of over wins unless it is the default, and
// the attributes of both add up.
TermStyle look_over(Look under, Look over, bool colour) {
  TermStyle s = look(under, colour);
  const TermStyle o = look(over, colour);
  if (colour) {
    s.fg = o.fg == TERM_DEFAULT ? s.fg : o.fg;
    // A changed value in the cursor's cell would be 3 on 3 and vanish, so its foreground becomes
    // 0.
    if (s.bg != TERM_DEFAULT && s.fg == s.bg) s.fg = 0;
    s.attrs |= o.attrs;
  } else {
    s.attrs |= o.attrs;
  }
  return s;
}

int draw_glyph(TermGrid* g, int col, int row, const TextGlyph& gl, TermStyle style, int limit) {
  if (gl.cols <= 2) return grid_put(g, col, row, gl.text, gl.len, gl.cols, style, limit);
  int taken = 0;
  // A wider glyph is an escape, put byte by byte so that limit can cut it part way.
  for (int k = 0; k < gl.len && col + taken < limit; ++k)
    taken += grid_put(g, col + taken, row, gl.text + k, 1, 1, style, limit);
  return taken;
}

int draw_sjis(TermGrid* g, int col, int row, const char* s, size_t n, TermStyle style, int limit) {
  for (size_t i = 0; i < n && col < limit;) {
    const TextGlyph gl = text_glyph_at(s, n, i);
    col += draw_glyph(g, col, row, gl, style, limit);
    i += static_cast<size_t>(gl.bytes);
  }
  return col;
}

int draw_utf8(TermGrid* g, int col, int row, const std::string& s, TermStyle style, int limit) {
  for (size_t i = 0; i < s.size() && col < limit;) {
    const TextGlyph gl = utf8_glyph_at(s, i);
    col += grid_put(g, col, row, gl.text, gl.len, gl.cols, style, limit);
    i += static_cast<size_t>(gl.bytes);
  }
  return col;
}
