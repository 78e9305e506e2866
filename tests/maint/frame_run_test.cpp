#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"
#include "console/screen.h"
#include "db/layout.h"
#include "maint/frame.h"
#include "maint/handles.h"
#include "support/key_script.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"

namespace {

bool screen_is_blank() {
  for (int row = 0; row < SCR_ROWS; ++row) {
    if (screen_row_sjis(row) != std::string(80, ' ')) return false;
    for (int col = 0; col < SCR_COLS; ++col)
      if (screen_attr(col, row) != scr_colour_attr(7)) return false;
  }
  return true;
}

struct RunCase {
  const char* name;
  KeyScript keys;
};

TEST(MaintRun, EveryWayOutEndsOnABlankScreenWithTheCursorBack) {
  const RunCase cases[] = {
      {"Esc at the menu", KeyScript().key(KEY_ESC)},
      {"choice 5", KeyScript().key(KEY_DOWN).key(KEY_DOWN).key(KEY_DOWN).key(KEY_DOWN).key(KEY_CR)},
      {"choice 1, then Esc in the name field", KeyScript().key(KEY_CR).key(KEY_ESC)},
  };
  for (const RunCase& c : cases) {
    scr_puts(0, 24, 21, "left over from before");
    cursor_form(0, -1, -1, 12, -1);
    c.keys.use();
    EXPECT_EQ(maint_run(), 0) << c.name;
    EXPECT_EQ(kbd_script_left(), 0) << c.name << ": the menu came back";
    EXPECT_TRUE(screen_is_blank()) << c.name;
    const TermCursor& cur = cursor_state();
    EXPECT_EQ(cur.col, 0) << c.name;
    EXPECT_EQ(cur.row, 0) << c.name;
    EXPECT_EQ(cur.shown, 1) << c.name;
    EXPECT_EQ(cur.steady, 0) << c.name;
    EXPECT_EQ(cur.top, 0) << c.name;
    EXPECT_EQ(cur.bottom, 15) << c.name;
    EXPECT_EQ(keys_taken(), 0) << c.name;
  }
}

TEST(MaintRun, ClosesEveryHandleALeftOpen) {
  TempDir dir;
  std::string a = dir.file("A.DBF"), b = dir.file("B.DBF");
  ASSERT_EQ(db_create(a.c_str(), LAYOUT_FIELD_COUNT, LAYOUT_FIELDS), DB_OK);
  ASSERT_EQ(db_create(b.c_str(), LAYOUT_FIELD_COUNT, LAYOUT_FIELDS), DB_OK);
  ASSERT_EQ(dbt_create(dir.file("A.DBT").c_str()), DB_OK);
  ASSERT_EQ(dbt_create(dir.file("B.DBT").c_str()), DB_OK);
  ASSERT_EQ(db_open(a.c_str(), &main_table), DB_OK);
  ASSERT_EQ(db_open(b.c_str(), &copy_table), DB_OK);
  ASSERT_EQ(dbt_open(dir.file("A.DBT").c_str(), &main_memo), DB_OK);
  ASSERT_EQ(dbt_open(dir.file("B.DBT").c_str(), &copy_memo), DB_OK);
  KeyScript().key(KEY_ESC).use();
  EXPECT_EQ(maint_run(), 0);
  EXPECT_FALSE(db_is_open(&main_table));
  EXPECT_FALSE(db_is_open(&copy_table));
  EXPECT_FALSE(dbt_is_open(&main_memo));
  EXPECT_FALSE(dbt_is_open(&copy_memo));
}

}  // namespace
