#include "pelmo/browse/draw/draw_text.h"

#include <cstdint>

#include "host/charset.h"
#include "term/glyphs.h"
#include "pelmo/browse/text/text_cells.h"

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

TermStyle look_over(Look under, Look over, bool colour) {
  TermStyle s = look(under, colour);
  const TermStyle o = look(over, colour);
  if (colour) {
    s.fg = o.fg == TERM_DEFAULT ? s.fg : o.fg;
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

namespace {

// The code point of the UTF-8 character at s[i] and its length; 0 and 1
// for a byte that starts none.
uint32_t next_code_point(const std::string& s, size_t i, size_t* len) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) {
    *len = 1;
    return 0;
  }
  uint32_t cp = n == 1 ? c : c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  *len = n;
  return cp;
}

// One UTF-8 character as it is drawn: its text and columns.
int utf8_glyph(uint32_t cp, const std::string& s, size_t i, size_t len, char* text, int* text_len) {
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
    text[0] = '?';
    *text_len = 1;
    return 1;
  }
  unsigned char sjis[2];
  const int n = cp >= 0x80 ? sjis_of_code_point(cp, sjis) : 0;
  if (n > 0) {
    const TextGlyph gl = text_glyph_at(reinterpret_cast<const char*>(sjis), static_cast<size_t>(n), 0);
    for (int k = 0; k < gl.len; ++k) text[k] = gl.text[k];
    *text_len = gl.len;
    return gl.cols;
  }
  for (size_t k = 0; k < len; ++k) text[k] = s[i + k];
  *text_len = static_cast<int>(len);
  return glyph_is_wide(cp) ? 2 : 1;
}

}  // namespace

int draw_utf8(TermGrid* g, int col, int row, const std::string& s, TermStyle style, int limit) {
  for (size_t i = 0; i < s.size() && col < limit;) {
    size_t len = 0;
    const uint32_t cp = next_code_point(s, i, &len);
    char text[8];
    int text_len = 0;
    const int cols = utf8_glyph(cp, s, i, len, text, &text_len);
    col += grid_put(g, col, row, text, text_len, cols, style, limit);
    i += len;
  }
  return col;
}

int utf8_columns(const std::string& s) {
  int cols = 0;
  for (size_t i = 0; i < s.size();) {
    size_t len = 0;
    const uint32_t cp = next_code_point(s, i, &len);
    char text[8];
    int text_len = 0;
    cols += utf8_glyph(cp, s, i, len, text, &text_len);
    i += len;
  }
  return cols;
}

std::string draw_number(int64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && digits[i - 1] != '-' && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}
