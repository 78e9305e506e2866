// The line a field is edited in: its room in Shift-JIS bytes is never
// exceeded, the cursor moves over whole characters (a kanji whose second
// byte is 5Ch among them), and the value comes back padded to the field.
#include <gtest/gtest.h>

#include <string>

#include "pelmo/browse/text/edit_line.h"

namespace {

EditLineResult put(EditLine* e, const char* ch) {
  return edit_line_insert(e, reinterpret_cast<const unsigned char*>(ch), static_cast<int>(std::string(ch).size()));
}

std::string value(const EditLine& e) {
  std::string out(static_cast<size_t>(e.room), '?');
  edit_line_value(e, out.data());
  return out;
}

TEST(EditLine, TheRoomIsCountedInShiftJisBytes) {
  EditLine e;
  edit_line_start(&e, "AB   ", 5, 5);
  EXPECT_EQ(e.bytes, "AB") << "the trailing spaces are not part of the line";
  EXPECT_EQ(e.cursor, 2u);
  EXPECT_EQ(put(&e, "表"), EDITLINE_DONE);
  EXPECT_EQ(put(&e, "表"), EDITLINE_NO_ROOM) << "two bytes do not fit in the one left";
  EXPECT_EQ(e.bytes, "AB表");
  EXPECT_EQ(put(&e, "x"), EDITLINE_DONE);
  EXPECT_EQ(put(&e, "y"), EDITLINE_NO_ROOM);
  EXPECT_EQ(put(&e, "\x01"), EDITLINE_CONTROL);
  EXPECT_EQ(value(e), "AB表x");
}

TEST(EditLine, TheCursorMovesOverWholeCharacters) {
  EditLine e;
  edit_line_start(&e, "a表ソb     ", 11, 10);
  edit_line_left(&e);  // before b
  edit_line_left(&e);  // before ソ (83h 5Ch)
  EXPECT_EQ(e.cursor, 3u);
  edit_line_backspace(&e);  // 表 goes whole
  EXPECT_EQ(e.bytes, "aソb");
  EXPECT_EQ(e.cursor, 1u);
  edit_line_delete(&e);  // ソ goes whole
  EXPECT_EQ(e.bytes, "ab");
  edit_line_right(&e);
  edit_line_right(&e);
  EXPECT_EQ(e.cursor, 2u) << "not past the end";
  edit_line_home(&e);
  put(&e, "漢");
  EXPECT_EQ(e.bytes, "漢ab");
  edit_line_cut_to_end(&e);
  EXPECT_EQ(value(e), "漢        ");
  edit_line_clear(&e);
  EXPECT_EQ(value(e), std::string(10, ' '));
}

TEST(EditLine, TheCursorStaysInTheColumnsShown) {
  EditLine e;
  std::string field = "一二三四五六七八九十";
  field.resize(30, ' ');
  edit_line_start(&e, field.data(), field.size(), 30);
  EXPECT_EQ(edit_line_show(&e, 8), 6) << "20 columns of text: the end shows with a column to spare";
  EXPECT_EQ(e.first_col, 14);
  edit_line_home(&e);
  EXPECT_EQ(edit_line_show(&e, 8), 0);
  EXPECT_EQ(e.first_col, 0);
}

}  // namespace
