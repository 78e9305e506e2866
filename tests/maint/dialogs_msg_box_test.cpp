#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "console/keys.h"
#include "console/screen.h"
#include "host/console_out.h"
#include "maint/msg_box.h"
#include "support/key_script.h"
#include "support/screen_text.h"

namespace {

// A screen full of different characters and colours, so that any cell the
// box fails to give back shows.
void fill_screen() {
  scr_clear();
  for (int row = 0; row < SCR_ROWS; ++row) {
    std::string line;
    for (int col = 0; col < SCR_COLS; ++col) line.push_back(static_cast<char>('!' + (row * 7 + col) % 90));
    scr_puts(0, row, row % 8, line.c_str());
  }
  scr_puts(20, 7, 17, "全角の文字");
}

bool same_screen(const TermScreen& a, const TermScreen& b) {
  return std::memcmp(a.chars, b.chars, sizeof a.chars) == 0 && std::memcmp(a.attrs, b.attrs, sizeof a.attrs) == 0;
}

struct BoxFixture : ::testing::Test {
  std::string console;
  void SetUp() override { host_console_capture(&console); }
  void TearDown() override { host_console_capture(nullptr); }
  int bells() const { return static_cast<int>(std::count(console.begin(), console.end(), '\a')); }
};

TEST(MsgBoxFrame, RowsAreThirtyEightBytesOfTheHeavySet) {
  EXPECT_EQ(std::strlen(MSG_BOX_TOP), 38u);
  EXPECT_EQ(std::strlen(MSG_BOX_MIDDLE), 38u);
  EXPECT_EQ(std::strlen(MSG_BOX_BOTTOM), 38u);
  EXPECT_EQ(std::string(MSG_BOX_TOP, 2), "\x86\xB1");
  EXPECT_EQ(std::string(MSG_BOX_TOP + 36, 2), "\x86\xB5");
  EXPECT_EQ(std::string(MSG_BOX_MIDDLE + 2, 2), "\x81\x40");
  EXPECT_EQ(std::string(MSG_BOX_BOTTOM, 6), "\x86\xB9\x86\xA7\x86\xA7");
  EXPECT_EQ(std::string(MSG_BOX_BOTTOM + 6, 24), "どれかキーを押して下さい");
  EXPECT_EQ(std::string(MSG_BOX_BOTTOM + 30, 8), "\x86\xA7\x86\xA7\x86\xA7\x86\xBD");
}

TEST(MsgBoxText, TextsFitTheInnerWidthAndTheLongestFillIt) {
  for (int code = 0; code < MSG_COUNT; ++code) {
    size_t n = std::strlen(msg_text(code));
    EXPECT_LE(n, 34u) << "code " << code;
    EXPECT_EQ(n == 34, code == MSG_DBT_CANNOT_OPEN || code == MSG_NO_MEMORY || code == MSG_NEED_FULL_PATH)
        << "code " << code;
  }
  EXPECT_STREQ(msg_text(MSG_NAME_CLASH), "ファイル名称が重複しています");
  EXPECT_STREQ(msg_text(MSG_DISK_SPACE), "ディスク容量が不足しています");
  EXPECT_STREQ(msg_text(-1), "");
  EXPECT_STREQ(msg_text(MSG_COUNT), "");
}

TEST_F(BoxFixture, ScreenComesBackAfterTheKey) {
  for (int code = 0; code < MSG_COUNT; ++code) {
    fill_screen();
    TermScreen before = scr_model();
    KeyScript().text("x").use();
    EXPECT_EQ(msg_box(MSG_ROW, MSG_COL, code), 0) << "code " << code;
    EXPECT_TRUE(same_screen(before, scr_model())) << "code " << code;
    EXPECT_EQ(kbd_script_left(), 0) << "code " << code;
  }
  EXPECT_EQ(bells(), MSG_COUNT);
}

TEST_F(BoxFixture, RecordsTheCodeShown) {
  int shown = msg_boxes_shown();
  KeyScript().text("x").use();
  msg_box(MSG_ROW, MSG_COL, MSG_BAD_STRUCTURE);
  EXPECT_EQ(msg_boxes_shown(), shown + 1);
  EXPECT_EQ(msg_last_code(), MSG_BAD_STRUCTURE);
}

void show_box(int code) {
  scr_clear();
  msg_box_draw(MSG_ROW, MSG_COL, code);
}

TEST_F(BoxFixture, LongestTextsKeepTheRightFrame) {
  const int codes[] = {MSG_DBT_CANNOT_OPEN, MSG_NO_MEMORY, MSG_NEED_FULL_PATH};
  for (int code : codes) {
    show_box(code);
    EXPECT_EQ(screen_sjis(MSG_COL, MSG_ROW, 38), MSG_BOX_TOP) << "code " << code;
    EXPECT_EQ(screen_sjis(MSG_COL, MSG_ROW + 1, 38), std::string("\x86\xA9") + msg_text(code) + "\x86\xA9")
        << "code " << code;
    EXPECT_EQ(screen_sjis(MSG_COL, MSG_ROW + 2, 38), MSG_BOX_BOTTOM) << "code " << code;
  }
}

TEST_F(BoxFixture, ColoursOfBoxPromptAndShadow) {
  show_box(MSG_NO_FILE);
  const int top = MSG_ROW, mid = MSG_ROW + 1, bottom = MSG_ROW + 2;
  EXPECT_EQ(screen_sjis(MSG_COL + 2, mid, 28), "該当するファイルがありません");
  EXPECT_EQ(screen_attr(MSG_COL, top), scr_colour_attr(12));
  EXPECT_EQ(screen_attr(MSG_COL + 37, mid), scr_colour_attr(12));
  EXPECT_EQ(screen_attr(MSG_COL + 5, bottom), scr_colour_attr(12));
  for (int col = MSG_COL + 6; col < MSG_COL + 30; ++col)
    EXPECT_EQ(screen_attr(col, bottom), scr_colour_attr(32)) << "column " << col;
  EXPECT_EQ(screen_attr(MSG_COL + 30, bottom), scr_colour_attr(12));
  // The shadow: one row lower and one column right of the box.
  for (int row = mid; row <= bottom + 1; ++row) EXPECT_EQ(screen_attr(MSG_COL + 38, row), scr_colour_attr(10)) << row;
  for (int col = MSG_COL + 1; col <= MSG_COL + 38; ++col)
    EXPECT_EQ(screen_attr(col, bottom + 1), scr_colour_attr(10)) << "column " << col;
  EXPECT_EQ(screen_attr(MSG_COL, bottom + 1), scr_colour_attr(7));
  EXPECT_EQ(screen_attr(MSG_COL + 38, top), scr_colour_attr(7));
  EXPECT_EQ(screen_attr(MSG_COL + 39, mid), scr_colour_attr(7));
}

TEST_F(BoxFixture, AFunctionKeyClosesItOnceAndLeavesNothingBehind) {
  fill_screen();
  KeyScript().key(KEY_F1).text("y").use();
  msg_box(MSG_ROW, MSG_COL, MSG_BAD_NAME);
  // The rest of the bytes f1 sends is gone.
  EXPECT_EQ(kbd_read_byte(), 'y');
}

}  // namespace
