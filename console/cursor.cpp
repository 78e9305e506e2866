// The text cursor: where it stands and its form (shown, blink, dot lines).
#include <cstdint>

#include "console/keys.h"
#include "console/screen.h"

namespace {

struct CursorSettings {
  unsigned col = 0, row = 0;
  unsigned shown = 1;
  unsigned lines = 15;  // dot lines per row - 1
  unsigned rate = 12;
  unsigned steady = 0;
  unsigned top = 0;
  unsigned bottom = 15;
};

CursorSettings g_cursor;
TermCursor g_shown;

void refresh_lines() { g_cursor.lines = scr_20_lines() ? 19 : 15; }

unsigned cut(unsigned line) { return line > g_cursor.lines ? g_cursor.lines : line; }

// The form the display is given: top and bottom cut to the row's dot lines.
void send_form() {
  g_shown.shown = static_cast<int>(g_cursor.shown);
  g_shown.steady = static_cast<int>(g_cursor.steady);
  g_shown.top = static_cast<int>(cut(g_cursor.top));
  g_shown.bottom = static_cast<int>(cut(g_cursor.bottom));
  g_shown.lines = static_cast<int>(g_cursor.lines);
}

}  // namespace

int cursor_move(int col, int row) {
  unsigned c = static_cast<uint16_t>(col), r = static_cast<uint16_t>(row);
  if (c >= SCR_COLS) {
    r += c / SCR_COLS;
    c %= SCR_COLS;
  }
  if (r >= SCR_ROWS) return 1;
  g_cursor.col = c;
  g_cursor.row = r;
  return 0;
}

int cursor_form(int shown, int blink, int rate, int top, int bottom) {
  auto s = static_cast<uint16_t>(shown), b = static_cast<uint16_t>(blink), ra = static_cast<uint16_t>(rate);
  auto t = static_cast<uint16_t>(top), bo = static_cast<uint16_t>(bottom);
  if (s < 2) g_cursor.shown = s;
  if (b < 2) g_cursor.steady = 1u - b;
  if (ra < 32) g_cursor.rate = ra;
  if (t < 20) g_cursor.top = t;
  if (bo < 20) g_cursor.bottom = bo;
  refresh_lines();
  send_form();
  return 0;
}

int cursor_default() {
  g_cursor.shown = 1;
  g_cursor.rate = 12;
  g_cursor.steady = 0;
  g_cursor.top = 0;
  refresh_lines();
  g_cursor.bottom = g_cursor.lines;
  send_form();
  return 0;
}

const TermCursor& cursor_state() {
  // Why: the settings change only through cursor_form and cursor_default,
  // which send the form, so forming it again here gives the same cursor.
  send_form();
  g_shown.col = static_cast<int>(g_cursor.col);
  g_shown.row = static_cast<int>(g_cursor.row);
  return g_shown;
}
