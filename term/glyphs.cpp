#include "term/glyphs.h"

#include <array>
#include <cstring>
#include <string>

#include "host/charset.h"

namespace {

// The PC-9801's own box-drawing row (JIS 2C21h to 2C7Eh, which CP932 lacks).
// Its frames use the solid light and heavy lines and the corners; from
// 86AEh on the row runs through the corners, tees and crosses in the order
// of the Unicode box-drawing block, four weight variants per corner (so
// 86AEh light "┌" and 86B1h heavy "┏").  The line pieces before the corners
// are drawn as the solid line of their group (86A2h "─", 86A4h "│", 86A7h
// "━", 86A9h "┃"), and the end of the row goes on in Unicode order.
constexpr std::array<uint32_t, 94> make_pc98_box() {
  std::array<uint32_t, 94> t{};
  for (int i = 0; i < 94; ++i) {
    if (i <= 4)
      t[i] = 0x2500;  // 869Fh..86A3h light horizontal
    else if (i <= 7)
      t[i] = 0x2502;  // 86A4h..86A6h light vertical
    else if (i <= 9)
      t[i] = 0x2501;  // 86A7h..86A8h heavy horizontal
    else if (i <= 14)
      t[i] = 0x2503;  // 86A9h..86ADh heavy vertical
    else
      t[i] = 0x250C + static_cast<uint32_t>(i - 15);  // 86AEh.. corners, tees, crosses
  }
  return t;
}
constexpr std::array<uint32_t, 94> kPc98Box = make_pc98_box();

constexpr uint16_t L = 0x2500;  // light horizontal
constexpr uint16_t H = 0x2501;  // heavy horizontal
constexpr uint16_t D = 0x2550;  // double horizontal

// The right arm of each box-drawing character U+2500..U+257F, as the line
// that carries it on into the next column (dashed lines go on dashed).
// Why: the terminal has no half-cell positions, so a vertical stroke stands
// in the first of the two cells and a right arm fills the second.
constexpr uint16_t kBoxRight[128] = {
    L, H, 0, 0, 0x2504, 0x2505, 0, 0, 0x2508, 0x2509, 0, 0, L,      H,      L, H,  // 2500 ─━│┃┄┅┆┇┈┉┊┋┌┍┎┏
    0, 0, 0, 0, L,      H,      L, H, 0,      0,      0, 0, L,      H,      L, L,  // 2510 ┐┑┒┓└┕┖┗┘┙┚┛├┝┞┟
    L, H, H, H, 0,      0,      0, 0, 0,      0,      0, 0, L,      L,      H, H,  // 2520 ┠┡┢┣┤┥┦┧┨┩┪┫┬┭┮┯
    L, L, H, H, L,      L,      H, H, L,      L,      H, H, L,      L,      H, H,  // 2530 ┰┱┲┳┴┵┶┷┸┹┺┻┼┽┾┿
    L, L, L, L, H,      L,      H, H, H,      L,      H, H, 0x254C, 0x254D, 0, 0,  // 2540 ╀╁╂╃╄╅╆╇╈╉╊╋╌╍╎╏
    D, 0, D, L, D,      0,      0, 0, D,      L,      D, 0, 0,      0,      D, L,  // 2550 ═║╒╓╔╕╖╗╘╙╚╛╜╝╞╟
    D, 0, 0, 0, D,      L,      D, D, L,      D,      D, L, D,      L,      0, 0,  // 2560 ╠╡╢╣╤╥╦╧╨╩╪╫╬╭╮╯
    L, 0, 0, 0, 0,      0,      L, 0, 0,      0,      H, 0, H,      0,      L, 0,  // 2570 ╰╱╲╳╴╵╶╷╸╹╺╻╼╽╾╿
};

// East Asian Wide and Fullwidth ranges that a CP932 character can map into.
struct Range {
  uint32_t first, last;
};
constexpr Range kWide[] = {
    {0x1100, 0x115F}, {0x2329, 0x232A}, {0x2E80, 0x303E}, {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD},
};

Glyph make(const char* s, int cols) {
  Glyph g{};
  g.len = static_cast<int>(std::strlen(s));
  std::memcpy(g.text, s, static_cast<size_t>(g.len));
  g.cols = cols;
  return g;
}

// Two characters, each one column: first, then second (a space when 0).
Glyph pair_of(uint32_t first, uint32_t second) {
  Glyph g{};
  g.len = utf8_encode(first, g.text);
  if (second) {
    g.len += utf8_encode(second, g.text + g.len);
  } else {
    g.text[g.len++] = ' ';
  }
  g.cols = 2;
  return g;
}

// The code point of a UTF-8 text holding one character; 0 when it does not.
uint32_t only_code_point(const std::string& u) {
  if (u.empty()) return 0;
  uint32_t cp = 0;
  const size_t n = utf8_decode(reinterpret_cast<const unsigned char*>(u.data()), u.size(), &cp);
  return n == u.size() ? cp : 0;
}

// A half-width katakana byte A1h..DFh as U+FF61..U+FF9F.
Glyph half_kana(unsigned b) {
  Glyph g{};
  g.len = utf8_encode(0xFF61 + (b - 0xA1), g.text);
  g.cols = 1;
  return g;
}

}  // namespace

GlyphRole glyph_role(uint16_t word) {
  unsigned low = word & 0xFF, high = word >> 8;
  if (high == 0) return GLYPH_SINGLE;
  if ((word & 0x8080) == 0x8080) return GLYPH_RIGHT;
  if (high < 0x21 || high > 0x7E) return GLYPH_SINGLE;
  if (low >= 0x09 && low <= 0x0B) return GLYPH_HALF_DBCS;
  if (low >= 0x01 && low <= 0x5E) return GLYPH_LEFT;
  return GLYPH_SINGLE;
}

Glyph glyph_narrow(uint16_t word) {
  unsigned low = word & 0xFF, second = word >> 8;
  switch (glyph_role(word)) {
    case GLYPH_LEFT:
    case GLYPH_RIGHT: return make(" ", 1);
    case GLYPH_HALF_DBCS:
      // Row 29h holds the half-width forms of ASCII, row 2Ah those of the
      // JIS X 0201 katakana; row 2Bh has no Unicode counterpart.
      if (low == 0x09) {
        char s[2] = {static_cast<char>(second), 0};
        return make(s, 1);
      }
      if (low == 0x0A && second <= 0x5F) return half_kana(second + 0x80);
      return make("?", 1);
    case GLYPH_SINGLE: break;
  }
  if (second != 0) return make("?", 1);
  if (low < 0x20 || low == 0x7F) return make(" ", 1);
  if (low < 0x7F) {
    char s[2] = {static_cast<char>(low), 0};
    return make(s, 1);
  }
  if (low >= 0xA1 && low <= 0xDF) return half_kana(low);
  return make("?", 1);
}

Glyph glyph_wide(uint16_t left_word) {
  unsigned jis1 = (left_word & 0xFF) + 0x20, jis2 = left_word >> 8;
  if (glyph_role(left_word) != GLYPH_LEFT) return make("??", 2);
  if (jis1 == 0x2C) {
    uint32_t cp = glyph_pc98_box(jis2);
    return pair_of(cp, glyph_box_right(cp));
  }
  unsigned lead = 0, second = 0;
  jis_to_sjis(jis1, jis2, &lead, &second);
  uint32_t cp = only_code_point(sjis_char_to_utf8(lead, second));
  if (cp == 0) return make("??", 2);
  if (cp >= 0x2500 && cp <= 0x257F) return pair_of(cp, glyph_box_right(cp));
  if (glyph_is_wide(cp)) {
    Glyph g{};
    g.len = utf8_encode(cp, g.text);
    g.cols = 2;
    return g;
  }
  return pair_of(cp, 0);
}

uint32_t glyph_pc98_box(unsigned jis2) {
  if (jis2 < 0x21 || jis2 > 0x7E) return 0;
  return kPc98Box[jis2 - 0x21];
}

uint32_t glyph_box_right(uint32_t cp) {
  if (cp < 0x2500 || cp > 0x257F) return 0;
  return kBoxRight[cp - 0x2500];
}

int glyph_is_wide(uint32_t cp) {
  for (const Range& r : kWide)
    if (cp >= r.first && cp <= r.last) return 1;
  return 0;
}
