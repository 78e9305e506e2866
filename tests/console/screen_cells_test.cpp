#include <gtest/gtest.h>

#include <vector>

#include "console/screen.h"
#include "support/screen_text.h"

namespace {

void fill_pattern() {
  for (int i = 0; i < SCR_CELLS; ++i) {
    scr_model().chars[i] = static_cast<uint16_t>(0x4100 + i);
    scr_model().attrs[i] = static_cast<uint8_t>(i * 3);
  }
}

TEST(ScrReadCells, CellOrderAndBytes) {
  fill_pattern();
  unsigned char buf[3 * 6] = {};
  EXPECT_EQ(scr_read_cells(79, 2, 3, 2, buf), 0);  // each row's run goes on into the next row
  const int cells[] = {239, 240, 241, 319, 320, 321};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(buf[i * 3], scr_model().chars[cells[i]] & 0xFF) << "cell " << cells[i];
    EXPECT_EQ(buf[i * 3 + 1], scr_model().chars[cells[i]] >> 8) << "cell " << cells[i];
    EXPECT_EQ(buf[i * 3 + 2], scr_model().attrs[cells[i]]) << "cell " << cells[i];
  }
}

TEST(ScrCells, WriteThenReadBack) {
  fill_pattern();
  std::vector<unsigned char> row(240);
  ASSERT_EQ(scr_read_cells(0, 3, 80, 1, row.data()), 0);
  scr_clear();
  EXPECT_EQ(scr_write_cells(0, 10, 80, 1, row.data()), 0);
  for (int c = 0; c < 80; ++c) {
    EXPECT_EQ(scr_model().chars[800 + c], 0x4100 + 240 + c);
    EXPECT_EQ(scr_model().attrs[800 + c], static_cast<uint8_t>((240 + c) * 3));
  }
  EXPECT_EQ(screen_word(0, 11), 0x20);
}

struct CopyCase {
  int col, row, width, height;
  int expected;
};

TEST(ScrCells, ResultsForEveryShape) {
  const CopyCase cases[] = {
      {80, 0, 1, 1, 1},  {-1, 0, 1, 1, 1},  {0, 25, 1, 1, 1},  {0, 0, 81, 1, 1},
      {0, 0, 0, 99, 0},                                         // width 0 is done before the height is looked at
      {0, 0, 1, 26, 1},  {0, 0, 1, 0, 0},   {0, 24, 80, 1, 2},  // ends exactly on the last cell
      {0, 23, 80, 3, 2}, {79, 24, 2, 1, 2}, {0, 23, 79, 2, 0}, {5, 0, 80, 25, 2},
  };
  std::vector<unsigned char> buf(3 * 80 * 25);
  for (const CopyCase& c : cases) {
    fill_pattern();
    EXPECT_EQ(scr_read_cells(c.col, c.row, c.width, c.height, buf.data()), c.expected)
        << "read " << c.col << "," << c.row << " " << c.width << "x" << c.height;
    EXPECT_EQ(scr_write_cells(c.col, c.row, c.width, c.height, buf.data()), c.expected)
        << "write " << c.col << "," << c.row << " " << c.width << "x" << c.height;
  }
}

TEST(ScrWriteCells, StopsAtTheEndWithTheRowsBeforeWritten) {
  fill_pattern();
  std::vector<unsigned char> buf(3 * 80 * 3, 0x20);
  for (size_t i = 1; i < buf.size(); i += 3) buf[i] = 0;
  EXPECT_EQ(scr_write_cells(0, 23, 80, 3, buf.data()), 2);
  EXPECT_EQ(screen_row_sjis(23), std::string(80, ' '));
  EXPECT_EQ(screen_row_sjis(24), std::string(80, ' '));
  EXPECT_EQ(screen_word(79, 22), 0x4100 + 1839);
}

}  // namespace
