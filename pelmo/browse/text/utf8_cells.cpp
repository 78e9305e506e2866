/*
 * Decodes UTF-8 one character at a time and, where Shift-JIS has the character, borrows the
 * drawing of its Shift-JIS form, so that typed words and messages line up with text from the
 * records. Measuring adds up the same glyphs that are drawn.
 */
#include "pelmo/browse/text/utf8_cells.h"

#include <cstdint>

#include "host/charset.h"
#include "term/glyphs.h"

namespace {

// The code point of the UTF-8 character at s[i] and its length; 0 and 1
// for a byte that starts none.
uint32_t next_code_point(const std::string& s, size_t i, size_t* len) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  // Only one byte is consumed here, so a walk over the text moves on and tries the next byte as a
  // start.
  if (n == 0 || i + n > s.size()) {
    *len = 1;
    return 0;
  }
  uint32_t cp = n == 1 ? c : c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  *len = n;
  return cp;
}

}  // namespace

TextGlyph utf8_glyph_at(const std::string& s, size_t i) {
  size_t len = 0;
  const uint32_t cp = next_code_point(s, i, &len);
  TextGlyph out{};
  out.bytes = static_cast<int>(len);
  // The 0 given for a broken character falls in this range too, so one test covers both cases.
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
    out.text[0] = '?';
    out.len = 1;
    out.cols = 1;
    return out;
  }
  unsigned char sjis[2];
  const int n = cp >= 0x80 ? sjis_of_code_point(cp, sjis) : 0;
  if (n > 0) {
    // Only text and columns are taken over; bytes keeps the UTF-8 length by which callers advance,
    // 3 for a half-width katakana that is 1 byte in Shift-JIS.
    const TextGlyph gl = text_glyph_at(reinterpret_cast<const char*>(sjis), static_cast<size_t>(n), 0);
    for (int k = 0; k < gl.len; ++k) out.text[k] = gl.text[k];
    out.len = gl.len;
    out.cols = gl.cols;
    return out;
  }
  for (size_t k = 0; k < len; ++k) out.text[k] = s[i + k];
  out.len = static_cast<int>(len);
  out.cols = glyph_is_wide(cp) ? 2 : 1;
  return out;
}

int utf8_columns(const std::string& s) {
  int cols = 0;
  for (size_t i = 0; i < s.size();) {
    const TextGlyph gl = utf8_glyph_at(s, i);
    cols += gl.cols;
    i += static_cast<size_t>(gl.bytes);
  }
  return cols;
}
