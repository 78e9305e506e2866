// Text and looks on the browser's cell grid: Shift-JIS text and UTF-8 text
// put cell by cell with the widths of text_cells.h, and the style of each
// part of the screen with and without colour (NO_COLOR: reverse, bold and
// underline alone).
#pragma once
#include <cstddef>
#include <string>

#include "pelmo/browse/text/text_cells.h"
#include "term/grid.h"

enum Look {
  LOOK_PLAIN,
  LOOK_TITLE,
  LOOK_HEADING,
  LOOK_HEADING_CURRENT,
  LOOK_CURSOR,       // the line under the cursor
  LOOK_CURSOR_CELL,  // its current field
  LOOK_CHANGED,      // a value changed and not saved
  LOOK_CONFLICT,     // a record another program changed before the save
  LOOK_MARK,         // the deletion mark
  LOOK_SELECTED,     // the selection mark
  LOOK_ERROR,        // a refusal or a failure in the message line
  LOOK_KEY,          // a key's name in the line of keys
  LOOK_NOTE,         // a remark: "(empty)", "no memo text"
};

TermStyle look(Look l, bool colour);
// The look of a cell on the cursor's line or in a changed field: the
// changed (or conflict) colour kept over the cursor's reverse.
TermStyle look_over(Look under, Look over, bool colour);

// Put one character as text_glyph_at gives it (an escape one column a
// byte), stopping before limit.  Returns the columns taken.
int draw_glyph(TermGrid* g, int col, int row, const TextGlyph& gl, TermStyle style, int limit);
// Put n bytes of Shift-JIS text from column col of row, stopping before
// limit; a character cut by limit is a blank.  Returns the next column.
int draw_sjis(TermGrid* g, int col, int row, const char* s, size_t n, TermStyle style, int limit);
// Put UTF-8 text the same way, each character as utf8_glyph_at gives it
// (its columns are utf8_columns of pelmo/browse/text/utf8_cells.h).
int draw_utf8(TermGrid* g, int col, int row, const std::string& s, TermStyle style, int limit);
