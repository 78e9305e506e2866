// Getting about the browser: the keys (?) and back, a record by its number,
// the marked records shown and hidden, columns hidden and widened, and a
// change another program made on disk noticed, told, and read in with ^R.
#include <gtest/gtest.h>

#include "pelmo/browse/browse_fixture.h"

namespace {

TEST(Navigation, TheKeysAndBackToWhereOneWas) {
  Browser b;
  b.key(13);
  ASSERT_EQ(b.st.screen, ON_FORM);
  b.key('?');
  EXPECT_EQ(b.st.screen, ON_HELP);
  const std::string help = b.screen();
  EXPECT_NE(help.find("search as you type"), std::string::npos) << help;
  b.keys({BK_PGDN, BK_END});
  EXPECT_EQ(b.st.help_list.cursor, static_cast<int64_t>(browse_help_lines().size()) - 1);
  b.key(27);
  EXPECT_EQ(b.st.screen, ON_FORM) << "Esc goes back to the form it came from";
}

TEST(Navigation, ARecordByItsNumber) {
  Browser b;
  b.key('g');
  b.type("9");
  b.key(13);
  EXPECT_EQ(view_current(b.st.view), 9);
  b.key('g');
  b.type("7");
  b.key(13);
  EXPECT_EQ(view_current(b.st.view), 9) << "the marked record 7 is not shown";
  EXPECT_EQ(b.st.message, "record 7 is not among the records shown");
  // The letter is refused as it is typed, before Enter, and the prompt stays open; Esc has to
  // close it before D can act on the grid.
  b.key('g');
  b.key('x');
  EXPECT_EQ(b.st.prompt.refusal, "a record number is digits");
  b.key(27);
  b.key('D');
  // Eight records from 3 to 11 were shown without 7. Putting 7 back moves record 9 from row 5 to
  // row 6, counted from 0, so the cursor must follow the record and not the row.
  EXPECT_EQ(view_rows(b.st.view).size(), 9u) << "D shows the marked records";
  EXPECT_EQ(view_current(b.st.view), 9) << "the cursor keeps its record";
  b.keys({'g', '7', 13});
  EXPECT_EQ(view_current(b.st.view), 7);
  EXPECT_NE(b.screen().find("  7 *   MARKED.BAK"), std::string::npos) << b.screen();
}

TEST(Navigation, ColumnsHiddenAndWidenedWithKeys) {
  Browser b;
  // Each - hides the current column and makes the next one current, so three in a row leave 分類
  // current. It then stands 13 columns after FILENAME starts: 12 of width and one between.
  b.keys({BK_RIGHT, '-', '-', '-'});  // FILESIZE, FILEDATE, FILETIME hidden
  std::string s = b.screen();
  EXPECT_NE(s.find(u8s(u8"FILENAME     分類")), std::string::npos) << s;
  // A press takes two columns off: 14 of them bring the width from 30 to the minimum of 2, and one
  // > makes it 4.
  b.keys({'<', '<', '<', '<', '<', '<', '<', '<', '<', '<', '<', '<', '<', '<'});
  EXPECT_EQ(b.st.columns.col[4].width, GRID_MIN_WIDTH);
  b.key('>');
  s = b.screen();
  EXPECT_NE(s.find(u8s(u8"README.TXT   音楽 ロック")), std::string::npos) << "分類 four columns wide:\n" << s;
  b.key('+');
  EXPECT_NE(b.screen().find("FILESIZE"), std::string::npos);
}

TEST(Navigation, AChangeOnDiskIsToldAndReadWithCtrlR) {
  Browser b;
  // Opening the table must not itself count as a change, so the check is made once before the
  // other program writes.
  browse_check_disk(&b.st);
  EXPECT_FALSE(b.st.changed_on_disk);
  std::string out, err;
  ASSERT_EQ(run_program(b.dir.path, "pelmo add CAT.DBF --set FILENAME=NEW.TXT", &out, &err), 0) << err;
  browse_check_disk(&b.st);
  EXPECT_TRUE(b.st.changed_on_disk);
  EXPECT_EQ(b.st.message, "the table was changed on disk by another program: ^R reads it again");
  EXPECT_NE(b.screen().find("changed on disk"), std::string::npos);
  EXPECT_EQ(view_rows(b.st.view).size(), 8u) << "the view stays until ^R";
  // End puts the cursor on record 11, the last row of the old view. After the reload a row follows
  // it, so End is needed again to reach NEW.TXT.
  b.keys({BK_END, bk_ctrl('R')});
  EXPECT_FALSE(b.st.changed_on_disk);
  EXPECT_EQ(view_rows(b.st.view).size(), 9u);
  EXPECT_EQ(view_current(b.st.view), 11) << "the cursor keeps its record";
  b.key(BK_END);
  EXPECT_NE(b.screen().find("NEW.TXT"), std::string::npos);
}

}  // namespace
