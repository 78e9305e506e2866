/*
 * Sorts each character by its first byte and gives its drawn text, columns and bytes. Drawing
 * converts a double-byte pair to a code point and fills a narrow one up to two columns; measuring
 * and fitting take a shorter way to the same widths, without converting. Offsets are found by
 * walking forward from the start of the text, because a Shift-JIS byte alone does not tell whether
 * it begins a character.
 */
#include "pelmo/browse/text/text_cells.h"

#include <cstdint>
#include <cstring>

#include "host/charset.h"
#include "term/glyphs.h"
#include "host/sjis_lead.h"

namespace {

// The code point of the UTF-8 character at u (len bytes, one character);
// 0 when they hold more or other than one.
uint32_t code_point_of(const char* u, size_t len) {
  auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(u[k])); };
  if (len == 0) return 0;
  const uint32_t c = b(0);
  // A continuation byte gives 0, which matches no length here, so it is rejected together with a
  // text of two characters.
  const size_t want = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (want != len) return 0;
  if (want == 1) return c;
  uint32_t cp = c & (want == 2 ? 0x1F : want == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < want; ++k) cp = (cp << 6) | (b(k) & 0x3F);
  return cp;
}

void put(TextGlyph* g, const char* s, int len) {
  std::memcpy(g->text, s, static_cast<size_t>(len));
  g->len = len;
}

// Two one-column characters: first, then second (a space when 0).
void pair_of(TextGlyph* g, uint32_t first, uint32_t second) {
  g->len = utf8_encode(first, g->text);
  // The comma expression stores the space and yields its length, 1.
  g->len += second ? utf8_encode(second, g->text + g->len) : (g->text[g->len] = ' ', 1);
  g->cols = 2;
}

void double_byte(TextGlyph* g, unsigned char lead, unsigned char second) {
  g->bytes = 2;
  g->cols = 2;
  // The PC-9801 box-drawing row (JIS 2Ch), which CP932 does not have.
  if (lead == 0x86 && second >= 0x9F && second <= 0xFC) {
    // Second byte 9Fh becomes 21h and FCh becomes 7Eh, the range of a JIS cell byte.
    const uint32_t cp = glyph_pc98_box(second - 0x7E);
    pair_of(g, cp, glyph_box_right(cp));
    return;
  }
  const char in[2] = {static_cast<char>(lead), static_cast<char>(second)};
  char u[2 * SJIS_UTF8_GROWTH];
  const size_t len = sjis_to_utf8_into(in, 2, u);
  const uint32_t cp = code_point_of(u, len);
  // A pair that converts to several characters, to none or to ASCII is drawn as two question
  // marks, so it still fills its two columns.
  if (cp == 0 || cp < 0x80) {
    put(g, "??", 2);
  } else if (cp >= 0x2500 && cp <= 0x257F) {
    pair_of(g, cp, glyph_box_right(cp));
  } else if (glyph_is_wide(cp)) {
    g->len = utf8_encode(cp, g->text);
  } else {
    pair_of(g, cp, 0);
  }
}

}  // namespace

TextGlyph text_glyph_at(const char* text, size_t n, size_t i) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const unsigned char c = s[i];
  TextGlyph g{};
  g.bytes = 1;
  g.cols = 1;
  if (c < 0x20 || c == 0x7F) {
    static const char HEX[] = "0123456789ABCDEF";
    const char escape[4] = {'\\', 'x', HEX[c >> 4], HEX[c & 15]};
    put(&g, escape, 4);
    g.cols = 4;
  } else if (c < 0x80) {
    put(&g, text + i, 1);
  } else if (sjis_lead_byte(c)) {
    if (i + 1 < n) {
      double_byte(&g, c, s[i + 1]);
    } else {
      put(&g, "?", 1);
    }
  } else if (c >= 0xA1 && c <= 0xDF) {
    // Half-width katakana lie in the same order in both codes: B1h becomes U+FF71.
    g.len = utf8_encode(0xFF61 + (c - 0xA1), g.text);
  } else {
    put(&g, "?", 1);
  }
  return g;
}

namespace {

// The columns and bytes of the character at s[i], without its text.
inline int columns_at(const unsigned char* s, size_t n, size_t i, int* bytes) {
  // The results must equal the cols and bytes of text_glyph_at, or the cursor and the cuts drift
  // from what is drawn. A double-byte pair is two columns there in each branch, so its code point
  // is not needed.
  const unsigned char c = s[i];
  if (c < 0x20 || c == 0x7F) return *bytes = 1, 4;
  if (sjis_lead_byte(c) && i + 1 < n) return *bytes = 2, 2;
  return *bytes = 1, 1;
}

}  // namespace

int text_columns(const char* text, size_t n) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  int cols = 0;
  for (size_t i = 0; i < n;) {
    int bytes = 0;
    cols += columns_at(s, n, i, &bytes);
    i += static_cast<size_t>(bytes);
  }
  return cols;
}

size_t text_fit(const char* text, size_t n, int cols, int* used) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  int taken = 0;
  size_t i = 0;
  while (i < n) {
    int bytes = 0;
    const int c = columns_at(s, n, i, &bytes);
    // A character that would cross the edge is left out whole, so the columns used can be fewer
    // than cols: two wide characters in 5 columns use 4.
    if (taken + c > cols) break;
    taken += c;
    i += static_cast<size_t>(bytes);
  }
  if (used) *used = taken;
  return i;
}

size_t text_char_before(const char* text, size_t i) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  // Stepping back one byte would not do, as a second byte can look like ASCII or a lead byte. For
  // 41h 83h 5Ch and offset 3 the walk visits 0 and 1 and returns 1.
  size_t at = 0, before = 0;
  while (at < i) {
    before = at;
    at += sjis_lead_byte(s[at]) && at + 1 < i + 1 ? 2 : 1;
  }
  return before;
}
