#include <gtest/gtest.h>

#include "console/keys.h"

namespace {

struct MoveCase {
  int col, row;
  int expected;
  int want_col, want_row;
};

TEST(CursorMove, FoldsTheColumnAndChecksTheRow) {
  const MoveCase cases[] = {
      {85, 3, 0, 5, 4},  {0, 25, 1, 7, 7}, {79, 24, 0, 79, 24}, {160, 22, 0, 0, 24},
      {80, 24, 1, 7, 7}, {-1, 0, 1, 7, 7}, {0, -1, 1, 7, 7},    {0, 0, 0, 0, 0},
  };
  for (const MoveCase& c : cases) {
    ASSERT_EQ(cursor_move(7, 7), 0);
    EXPECT_EQ(cursor_move(c.col, c.row), c.expected) << c.col << "," << c.row;
    EXPECT_EQ(cursor_state().col, c.want_col) << c.col << "," << c.row;
    EXPECT_EQ(cursor_state().row, c.want_row) << c.col << "," << c.row;
  }
}

struct FormCase {
  int shown, blink, rate, top, bottom;
  int want_shown, want_steady, want_top, want_bottom;
};

TEST(CursorForm, SettingsAndTheirCuts) {
  const FormCase cases[] = {
      {1, -1, -1, 12, -1, 1, 0, 12, 15},   // an underscore-like cursor on lines 12 to 15
      {-1, -1, -1, 19, -1, 1, 0, 15, 15},  // top 19 is cut to the 15 lines of a row
      {-1, -1, -1, -1, 19, 1, 0, 0, 15},  {-1, -1, -1, 20, 20, 1, 0, 0, 15},  // out of range: unchanged
      {0, -1, -1, -1, -1, 0, 0, 0, 15},   {2, -1, -1, -1, -1, 1, 0, 0, 15},  {-1, 0, -1, -1, -1, 1, 1, 0, 15},
      {-1, 1, -1, -1, -1, 1, 0, 0, 15},   {-1, 2, 40, -1, -1, 1, 0, 0, 15},  {-1, -1, -1, 3, 7, 1, 0, 3, 7},
  };
  for (const FormCase& c : cases) {
    cursor_default();
    EXPECT_EQ(cursor_form(c.shown, c.blink, c.rate, c.top, c.bottom), 0);
    const TermCursor& s = cursor_state();
    SCOPED_TRACE(testing::Message() << c.shown << "," << c.blink << "," << c.rate << "," << c.top << "," << c.bottom);
    EXPECT_EQ(s.shown, c.want_shown);
    EXPECT_EQ(s.steady, c.want_steady);
    EXPECT_EQ(s.top, c.want_top);
    EXPECT_EQ(s.bottom, c.want_bottom);
    EXPECT_EQ(s.lines, 15);
  }
}

TEST(CursorDefault, ShownBlinkingFullBlock) {
  cursor_form(0, 0, 3, 12, 13);
  EXPECT_EQ(cursor_default(), 0);
  const TermCursor& s = cursor_state();
  EXPECT_EQ(s.shown, 1);
  EXPECT_EQ(s.steady, 0);
  EXPECT_EQ(s.top, 0);
  EXPECT_EQ(s.bottom, 15);
}

}  // namespace
