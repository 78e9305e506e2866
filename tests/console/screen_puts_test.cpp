#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/screen.h"
#include "support/screen_text.h"
#include "support/show_bytes.h"

namespace {

// Shift-JIS 漢 (8ABFh, JIS 3441h) as the screen holds it.
constexpr uint16_t KAN_LEFT = 0x4114;
constexpr uint16_t KAN_RIGHT = 0xC194;

struct CellWant {
  int cell;
  uint16_t word;
  int attr;  // -1: not checked
};

struct PutsCase {
  const char* name;
  const char* before;  // written at before_col/before_row in colour 7 first ("" for none)
  int before_col, before_row;
  int col, row, colour;
  const char* text;
  int expected;
  std::vector<CellWant> cells;
};

TEST(ScrPuts, WritesCellsAndReportsTheEndOfTheScreen) {
  const PutsCase cases[] = {
      {"two letters at the last cell", "", 0, 0, 79, 24, 7, "AB", 2, {{1999, 'A', 0xE1}, {0, 0x20, 0xE1}}},
      {"column 85 of row 3 is column 5 of row 4", "", 0, 0, 85, 3, 16, "X", 0, {{325, 'X', 0xC5}, {245, 0x20, 0xE1}}},
      {"row 25 is off the screen", "", 0, 0, 0, 25, 16, "X", 1, {{0, 0x20, 0xE1}}},
      {"column 2000 is off the screen", "", 0, 0, 2000, 0, 16, "X", 1, {{0, 0x20, 0xE1}}},
      {"a negative column wraps to a large cell", "", 0, 0, -1, 0, 16, "X", 1, {{0, 0x20, 0xE1}}},
      {"the start cell wraps in 16 bits", "", 0, 0, 16, 819, 16, "X", 0, {{0, 'X', 0xC5}}},
      {"full-width at column 79 of row 5",
       "",
       0,
       0,
       79,
       5,
       16,
       "漢A",
       0,
       {{479, KAN_LEFT, 0xC5}, {480, 0x20, 0xC5}, {481, 'A', 0xC5}}},
      {"full-width at the last cell", "", 0, 0, 79, 24, 16, "漢A", 2, {{1999, KAN_LEFT, 0xC5}}},
      {"full-width inside a row", "", 0, 0, 3, 0, 7, "漢", 0, {{3, KAN_LEFT, 0xE1}, {4, KAN_RIGHT, 0xE1}}},
      {"over a right half blanks its left half", "漢", 10, 2, 11, 2, 16, "x", 0, {{170, 0x20, 0xE1}, {171, 'x', 0xC5}}},
      {"over a left half blanks its right half", "漢", 10, 2, 10, 2, 16, "x", 0, {{170, 'x', 0xC5}, {171, 0x20, 0xE1}}},
      {"no left fix-up when the column argument is 0", "漢", 79, 2, 0, 3, 16, "x", 0, {{239, KAN_LEFT, 0xE1}}},
      {"left fix-up for the same cell named by column 80", "漢", 79, 2, 80, 2, 16, "x", 0, {{239, 0x20, 0xE1}}},
      {"an empty text does no fix-up", "漢", 10, 2, 11, 2, 16, "", 0, {{170, KAN_LEFT, 0xE1}, {171, KAN_RIGHT, 0xE1}}},
      {"half-width double-byte characters take one cell",
       "",
       0,
       0,
       0,
       1,
       7,
       "\x85\x40\x86\x9E"
       "A",
       0,
       {{80, 0x2109, 0xE1}, {81, 0x7E0B, 0xE1}, {82, 'A', 0xE1}}},
      {"a lone lead byte becomes a blank",
       "xyz",
       0,
       7,
       0,
       7,
       16,
       "A\x88",
       0,
       {{560, 'A', 0xC5}, {561, 0x20, 0xC5}, {562, 'z', 0xE1}}},
      {"right fix-up after a lone lead byte",
       "a漢",
       0,
       7,
       1,
       7,
       16,
       "\x88",
       0,
       {{560, 'a', 0xE1}, {561, 0x20, 0xC5}, {562, 0x20, 0xE1}}},
      {"colour -1 leaves the attributes", "", 0, 0, 0, 8, -1, "漢q", 0, {{640, KAN_LEFT, 0xE1}, {642, 'q', 0xE1}}},
      {"half-width katakana and FDh are single bytes",
       "",
       0,
       0,
       0,
       9,
       7,
       "\xB1\xFD",
       0,
       {{720, 0xB1, 0xE1}, {721, 0xFD, 0xE1}}},
  };
  for (const PutsCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": text " + show(c.text));
    scr_clear();
    if (c.before[0] != '\0') {
      ASSERT_EQ(scr_puts(c.before_col, c.before_row, 7, c.before), 0);
    }
    EXPECT_EQ(scr_puts(c.col, c.row, c.colour, c.text), c.expected);
    for (const CellWant& w : c.cells) {
      EXPECT_EQ(scr_model().chars[w.cell], w.word) << "cell " << w.cell;
      if (w.attr >= 0) {
        EXPECT_EQ(scr_model().attrs[w.cell], w.attr) << "cell " << w.cell;
      }
    }
  }
}

TEST(ScrPuts, StopsAtTheEndWithEverythingBeforeWritten) {
  scr_clear();
  EXPECT_EQ(scr_puts(75, 24, 7, "abcdefgh"), 2);
  EXPECT_EQ(screen_sjis(75, 24, 5), "abcde");
  EXPECT_EQ(scr_puts(0, 0, 7, std::string(2000, 'w').c_str()), 0);
  EXPECT_EQ(screen_row_sjis(24), std::string(80, 'w'));
}

TEST(ScrPuts, ColourMinusOneKeepsEveryCoveredAttribute) {
  scr_clear();
  scr_attr(0, 4, 6, 35);
  EXPECT_EQ(scr_puts(0, 4, -1, "ab漢c"), 0);
  for (int col = 0; col < 5; ++col) EXPECT_EQ(screen_attr(col, 4), 0xA7) << "column " << col;
  EXPECT_EQ(screen_row_utf8(4).substr(0, 6), reinterpret_cast<const char*>(u8"ab漢c"));
}

struct ColourCase {
  int code;
  uint8_t attr;
};

TEST(ScrColourAttr, OnesDigitColourTensDigitEffects) {
  const ColourCase cases[] = {
      {7, 0xE1},  {16, 0xC5}, {32, 0x47}, {48, 0x09}, {6, 0xC1},  {10, 0x05},  {12, 0x45},
      {14, 0x85}, {35, 0xA7}, {36, 0xC7}, {0, 0x01},  {80, 0x11}, {150, 0x1F}, {263, 0xE1},  // 263 mod 256 = 7
      {9, 0x21},  // colour 9 keeps only its low three bits
  };
  for (const ColourCase& c : cases) EXPECT_EQ(scr_colour_attr(c.code), c.attr) << "code " << c.code;
}

TEST(ScrAttr, CountsRunsAndResults) {
  scr_clear();
  EXPECT_EQ(scr_attr(0, 30, 0, 16), 0);  // count 0 is done, even off the screen
  EXPECT_EQ(scr_attr(0, 25, 1, 16), 1);
  EXPECT_EQ(scr_attr(78, 0, 4, 16), 0);  // runs on into row 1
  EXPECT_EQ(screen_attr(79, 0), 0xC5);
  EXPECT_EQ(screen_attr(1, 1), 0xC5);
  EXPECT_EQ(screen_attr(2, 1), 0xE1);
  EXPECT_EQ(scr_attr(78, 24, 3, 12), 2);
  EXPECT_EQ(screen_attr(79, 24), 0x45);
  EXPECT_EQ(scr_attr(0, 3, -1, 12), 2);  // a negative count is a large count
  EXPECT_EQ(screen_attr(0, 3), 0x45);
  EXPECT_EQ(screen_attr(0, 2), 0xE1);
}

TEST(ScrAttrRows, StopsAfterTheFirstRowThatIsNotDone) {
  scr_clear();
  scr_attr_rows(5, 22, 3, 10, 16);
  for (int row = 22; row < 25; ++row) EXPECT_EQ(screen_attr(5, row), 0xC5) << "row " << row;
  EXPECT_EQ(screen_attr(8, 22), 0xE1);
  scr_clear();
  scr_attr_rows(5, 2, 0, 3, 16);
  scr_attr_rows(5, 2, 3, 0, 16);
  EXPECT_EQ(screen_attr(5, 2), 0xE1);
  scr_attr_rows(78, 23, 3, 5, 16);  // row 23 runs into row 24; row 24 reaches the end
  EXPECT_EQ(screen_attr(0, 24), 0xC5);
  EXPECT_EQ(screen_attr(79, 24), 0xC5);
}

TEST(ScrClear, BlanksInWhite) {
  scr_puts(0, 0, 35, "abc");
  scr_clear();
  for (int i = 0; i < SCR_CELLS; ++i) {
    ASSERT_EQ(scr_model().chars[i], 0x20) << "cell " << i;
    ASSERT_EQ(scr_model().attrs[i], 0xE1) << "cell " << i;
  }
  EXPECT_EQ(scr_20_lines(), 0);
}

TEST(ScreenText, ReadsRowsAsShown) {
  scr_clear();
  scr_puts(0, 3, 7, "A漢\x86\xA2\x85\x40z");
  std::string row = screen_row_sjis(3);
  EXPECT_EQ(row.substr(0, 9), "A\x8A\xBF\x86\xA2\x85\x40z ") << show(row);
  // Seven cells hold eight bytes: the half-width double-byte character is two
  // bytes in one cell.
  EXPECT_EQ(row.size(), 81u);
  EXPECT_EQ(screen_row_utf8(3).substr(0, 4), reinterpret_cast<const char*>(u8"A漢"));
}

}  // namespace
