#include "term/glyphs.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "host/charset.h"

namespace {

std::string u8(const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); }
std::string text_of(const Glyph& g) { return std::string(g.text, static_cast<size_t>(g.len)); }

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

// The cell word of a full-width character's left half from its JIS pair.
uint16_t left_word(unsigned jis1, unsigned jis2) { return static_cast<uint16_t>((jis2 << 8) | (jis1 - 0x20)); }

// Terminal columns of UTF-8 text as the C library counts them.
int columns(const std::string& utf8) {
  std::wstring w(utf8.size() + 1, L'\0');
  size_t n = std::mbstowcs(w.data(), utf8.c_str(), w.size());
  if (n == static_cast<size_t>(-1)) return -100;
  return wcswidth(w.c_str(), n);
}

class GlyphColumns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

struct Case {
  uint16_t word;
  std::string text;
};

TEST(Glyphs, CellsDrawnAlone) {
  const std::vector<Case> cases = {
      {0x0041, "A"},
      {0x0020, " "},
      {0x007E, "~"},
      {0x005C, "\\"},
      {0x0007, " "},
      {0x007F, " "},
      {0x00B1, u8(u8"ｱ")},
      {0x00A1, u8(u8"｡")},
      {0x00DF, u8(u8"ﾟ")},
      {0x0080, "?"},
      {0x00E0, "?"},
      {0x00FF, "?"},
      {0x4109, "A"},
      {0x7E09, "~"},
      {0x310A, u8(u8"ｱ")},
      {0x5F0A, u8(u8"ﾟ")},
      {0x600A, "?"},
      {0x210B, "?"},
      // Halves of a full-width character drawn alone.
      {0x2204, " "},
      {0xA284, " "},
      // Words of no known form.
      {0x0104, "?"},
      {0x2170, "?"},
  };
  for (const Case& c : cases) {
    Glyph g = glyph_narrow(c.word);
    EXPECT_EQ(text_of(g), c.text) << "word " << hex(c.word);
    EXPECT_EQ(g.cols, 1) << "word " << hex(c.word);
  }
}

TEST(Glyphs, FullWidthCharacters) {
  const std::vector<Case> cases = {
      {left_word(0x24, 0x22), u8(u8"あ")},
      {left_word(0x34, 0x41), u8(u8"漢")},
      {left_word(0x21, 0x21), u8(u8"　")},
      {left_word(0x23, 0x41), u8(u8"Ａ")},
      // Drawn one column wide by terminals: padded with a space.
      {left_word(0x22, 0x2C), u8(u8"↑ ")},
      {left_word(0x22, 0x2D), u8(u8"↓ ")},
      {left_word(0x21, 0x7A), u8(u8"★ ")},
      {left_word(0x21, 0x7B), u8(u8"○ ")},
      {left_word(0x22, 0x28), u8(u8"※ ")},
      {left_word(0x26, 0x21), u8(u8"Α ")},
      {left_word(0x27, 0x41), u8(u8"Я ")},
      // JIS row 28h box drawing: the right arm goes on into the second column.
      {left_word(0x28, 0x21), u8(u8"──")},
      {left_word(0x28, 0x22), u8(u8"│ ")},
      {left_word(0x28, 0x23), u8(u8"┌─")},
      {left_word(0x28, 0x24), u8(u8"┐ ")},
      {left_word(0x28, 0x2C), u8(u8"━━")},
      // The PC-9801 row: the thin frame of the name fields ...
      {left_word(0x2C, 0x24), u8(u8"──")},
      {left_word(0x2C, 0x26), u8(u8"│ ")},
      {left_word(0x2C, 0x30), u8(u8"┌─")},
      {left_word(0x2C, 0x34), u8(u8"┐ ")},
      {left_word(0x2C, 0x38), u8(u8"└─")},
      {left_word(0x2C, 0x3C), u8(u8"┘ ")},
      // ... and the heavy frame of the message box.
      {left_word(0x2C, 0x29), u8(u8"━━")},
      {left_word(0x2C, 0x2B), u8(u8"┃ ")},
      {left_word(0x2C, 0x33), u8(u8"┏━")},
      {left_word(0x2C, 0x37), u8(u8"┓ ")},
      {left_word(0x2C, 0x3B), u8(u8"┗━")},
      {left_word(0x2C, 0x3F), u8(u8"┛ ")},
      // No such character: one "?" per cell.
      {left_word(0x22, 0x30), "??"},
      {left_word(0x7E, 0x7E), "??"},
      {0x0041, "??"},
  };
  for (const Case& c : cases) {
    Glyph g = glyph_wide(c.word);
    EXPECT_EQ(text_of(g), c.text) << "word " << hex(c.word);
    EXPECT_EQ(g.cols, 2) << "word " << hex(c.word);
  }
}

TEST_F(GlyphColumns, EveryFullWidthCharacterFillsExactlyTwoColumns) {
  int mapped = 0;
  for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1) {
    if (j1 >= 0x29 && j1 <= 0x2B) continue;  // half-width rows
    for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
      Glyph g = glyph_wide(left_word(j1, j2));
      std::string t = text_of(g);
      if (t == "??") continue;
      ++mapped;
      EXPECT_EQ(columns(t), 2) << "JIS " << hex(j1 << 8 | j2) << " text " << t;
    }
  }
  EXPECT_GT(mapped, 7000);
}

TEST_F(GlyphColumns, EveryPc98BoxCharacterMapsToBoxDrawing) {
  for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
    uint32_t cp = glyph_pc98_box(j2);
    EXPECT_GE(cp, 0x2500u) << "second byte " << hex(j2);
    EXPECT_LE(cp, 0x257Fu) << "second byte " << hex(j2);
    Glyph g = glyph_wide(left_word(0x2C, j2));
    char first[4];
    int n = utf8_encode(cp, first);
    EXPECT_EQ(text_of(g).substr(0, static_cast<size_t>(n)), std::string(first, static_cast<size_t>(n)))
        << "second byte " << hex(j2);
    EXPECT_EQ(columns(text_of(g)), 2) << "second byte " << hex(j2);
  }
  EXPECT_EQ(glyph_pc98_box(0x20), 0u);
  EXPECT_EQ(glyph_pc98_box(0x7F), 0u);
}

// A right arm goes on as a horizontal line that itself goes on unchanged, so
// that a run of line pieces stays one unbroken line.
TEST(Glyphs, RightArmsContinueAsLines) {
  int arms = 0;
  for (uint32_t cp = 0x2500; cp <= 0x257F; ++cp) {
    uint32_t right = glyph_box_right(cp);
    if (right == 0) continue;
    ++arms;
    EXPECT_EQ(glyph_box_right(right), right) << "U+" << hex(cp);
  }
  EXPECT_GT(arms, 50);
  // Shapes without a right arm leave the second column blank.
  for (uint32_t cp : {0x2502u, 0x2510u, 0x2518u, 0x2524u, 0x2551u, 0x255Du, 0x2574u})
    EXPECT_EQ(glyph_box_right(cp), 0u) << "U+" << hex(cp);
  EXPECT_EQ(glyph_box_right(0x41), 0u);
}

TEST(Glyphs, RolesOfWords) {
  struct RoleCase {
    uint16_t word;
    GlyphRole role;
  };
  const std::vector<RoleCase> cases = {
      {0x0041, GLYPH_SINGLE},    {0x00B1, GLYPH_SINGLE},    {0x2204, GLYPH_LEFT}, {0xA284, GLYPH_RIGHT},
      {0x4109, GLYPH_HALF_DBCS}, {0x210B, GLYPH_HALF_DBCS}, {0x240C, GLYPH_LEFT}, {0xA48C, GLYPH_RIGHT},
      {0x7E5E, GLYPH_LEFT},      {0x2170, GLYPH_SINGLE},
  };
  for (const RoleCase& c : cases) EXPECT_EQ(glyph_role(c.word), c.role) << "word " << hex(c.word);
}

}  // namespace
