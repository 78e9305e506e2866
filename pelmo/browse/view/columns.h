// The grid's columns: the nine text fields under their headings (the names
// of the four file fields, the captions of record 1 for the five free
// ones), each with a width in terminal columns that can be changed and a
// flag that hides it.  FILENAME stays in place at the left; the others
// scroll sideways so that the current column is in sight.
#pragma once
#include <string>

#include "db/layout.h"

constexpr int GRID_FIELDS = LAYOUT_SOURCELIST_FIELD;  // FILENAME .. FIELD_E
constexpr int GRID_FIXED = 0;                         // FILENAME, which does not scroll
constexpr int GRID_MIN_WIDTH = 2;
constexpr int GRID_MAX_WIDTH = 60;

struct GridColumn {
  std::string heading;  // Shift-JIS
  int width = 0;        // terminal columns
  bool hidden = false;
};

struct GridColumns {
  GridColumn col[GRID_FIELDS];
  int current = 0;         // the field of the current column
  int first_scrolled = 1;  // the first scrolling field shown
};

// One column as it stands on a line: field, left column, the columns shown
// (fewer than its width when the right edge cuts it).
struct ColumnPlace {
  int field;
  int x;
  int shown;
};

// The columns of a table: headings from caption_image (record 1's image,
// or null), widths the larger of the field's width and its heading's.
void columns_init(GridColumns* c, const unsigned char* caption_image);
// The heading of a field without the spaces around it (Shift-JIS); the
// field's name for a blank caption.
std::string columns_heading(const unsigned char* caption_image, int field);

// The places of the columns shown on a line of screen_cols columns whose
// first `lead` columns hold the record number and the marks; one blank
// column stands between two columns.  Returns how many (at most
// GRID_FIELDS).
int columns_layout(const GridColumns& c, int screen_cols, int lead, ColumnPlace* out);

// The current column moves to the next (delta 1) or previous (-1) column
// that is shown, or to the first or last one (delta -2, 2); the scrolled
// columns follow so that it stands whole on the screen where it fits.
void columns_move(GridColumns* c, int delta, int screen_cols, int lead);
void columns_follow(GridColumns* c, int screen_cols, int lead);
// Hide the current column (never the last one shown); show all again.
void columns_hide_current(GridColumns* c, int screen_cols, int lead);
void columns_show_all(GridColumns* c);
// Make the current column wider or narrower by delta columns.
void columns_widen(GridColumns* c, int delta, int screen_cols, int lead);
