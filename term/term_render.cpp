#include "term/term_render.h"

#include "term/cursor_moves.h"

#include <cstring>

#include "term/glyphs.h"

namespace {

// The SGR state of a secret cell and of the terminal after "ESC [ 0 m".
constexpr int SGR_PLAIN = 0x100;

// ANSI colour digit of the colour number in attribute bits 5 to 7
// (bit 5 blue, bit 6 red, bit 7 green).
constexpr char kColourDigit[8] = {'0', '4', '1', '5', '2', '6', '3', '7'};

int sgr_key(unsigned char attr) { return (attr & 0x01) ? (attr & 0xEE) : SGR_PLAIN; }

std::string sgr_of_key(int key) {
  if (key == SGR_PLAIN) return "\x1b[0m";
  std::string s = "\x1b[0;3";
  s += kColourDigit[(key >> 5) & 7];
  if (key & 0x04) s += ";7";
  if (key & 0x02) s += ";5";
  if (key & 0x08) s += ";4";
  s += 'm';
  return s;
}

// What decides how one cell looks: the words of the character drawn over
// it (one cell, or both halves of a full-width character) and its SGR.  A
// full-width character is drawn in its left half's attribute; its right
// half's attribute is kept too, so that a change in either half redraws it.
struct CellLook {
  uint16_t left, right;
  int sgr, sgr_right;
  int role;  // 0 one cell, 1 left of a pair, 2 right of a pair
  bool operator==(const CellLook&) const = default;
};

bool pair_at(const TermScreen& s, int cell, int col) {
  uint16_t w = s.chars[cell];
  return col < TERM_COLS - 1 && glyph_role(w) == GLYPH_LEFT && s.chars[cell + 1] == (w | 0x8080);
}

void row_looks(const TermScreen& s, int row, CellLook* looks) {
  int base = row * TERM_COLS;
  for (int c = 0; c < TERM_COLS;) {
    int cell = base + c;
    if (pair_at(s, cell, c)) {
      CellLook l{s.chars[cell], s.chars[cell + 1], sgr_key(s.attrs[cell]), sgr_key(s.attrs[cell + 1]), 1};
      looks[c] = l;
      l.role = 2;
      looks[c + 1] = l;
      c += 2;
    } else {
      looks[c] = CellLook{s.chars[cell], 0, sgr_key(s.attrs[cell]), 0, 0};
      c += 1;
    }
  }
}

// DECSCUSR form: 1 blinking block, 2 steady block, 3 blinking underline,
// 4 steady underline.
int cursor_shape(const TermCursor& c) {
  int height = c.lines + 1;
  bool underline = c.top * 2 >= height;
  return (underline ? 3 : 1) + (c.steady ? 1 : 0);
}

}  // namespace

std::string term_sgr(unsigned char attr) { return sgr_of_key(sgr_key(attr)); }

void term_render(const TermScreen& screen, const TermCursor& cursor, TermShown* st, std::string* out) {
  bool full = !st->valid;
  bool visible = !full && st->cursor.shown;  // the cursor stands visible now
  bool hidden_here = false;
  auto hide = [&] {
    if (hidden_here) return;
    if (full || visible) *out += "\x1b[?25l";
    hidden_here = true;
    visible = false;
  };
  if (full) {
    hide();
    *out += "\x1b[0m\x1b[H\x1b[2J";
    st->sgr = SGR_PLAIN;
    st->col = 0;
    st->row = 0;
    st->shape = -1;
  }

  CellLook now[TERM_COLS], before[TERM_COLS];
  for (int row = 0; row < TERM_ROWS; ++row) {
    row_looks(screen, row, now);
    if (!full) row_looks(st->screen, row, before);
    for (int c = 0; c < TERM_COLS;) {
      int cells = now[c].role == 1 ? 2 : 1;
      bool dirty = full;
      for (int k = 0; k < cells && !dirty; ++k) dirty = !(now[c + k] == before[c + k]);
      if (dirty) {
        hide();
        term_move_cursor(&st->col, &st->row, c, row, out);
        if (st->sgr != now[c].sgr) {
          *out += sgr_of_key(now[c].sgr);
          st->sgr = now[c].sgr;
        }
        if (now[c].sgr == SGR_PLAIN) {
          out->append(static_cast<size_t>(cells), ' ');  // secret: drawn blank
        } else {
          Glyph g = cells == 2 ? glyph_wide(now[c].left) : glyph_narrow(now[c].left);
          out->append(g.text, static_cast<size_t>(g.len));
        }
        st->col += cells;
        // At the right margin the terminal's next move is uncertain (it
        // holds a pending wrap), so the position is taken as unknown.
        if (st->col >= TERM_COLS) st->col = st->row = -1;
      }
      c += cells;
    }
  }

  if (cursor.shown) {
    int row = cursor.row < 0 ? 0 : cursor.row >= TERM_ROWS ? TERM_ROWS - 1 : cursor.row;
    int col = cursor.col < 0 ? 0 : cursor.col >= TERM_COLS ? TERM_COLS - 1 : cursor.col;
    term_move_cursor(&st->col, &st->row, col, row, out);
    int shape = cursor_shape(cursor);
    if (shape != st->shape) {
      *out += "\x1b[";
      term_append_number(out, shape);
      *out += " q";
      st->shape = shape;
    }
    if (!visible) *out += "\x1b[?25h";
  } else if (visible) {
    *out += "\x1b[?25l";
  }

  std::memcpy(&st->screen, &screen, sizeof screen);
  st->cursor = cursor;
  st->valid = 1;
}
