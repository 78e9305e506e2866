#include <gtest/gtest.h>

#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "maint/handles.h"
#include "maint/msg_box.h"
#include "maint/open_db_pair.h"
#include "support/key_script.h"
#include "support/temp_dir.h"

namespace {

struct OpenPairFixture : ::testing::Test {
  TempDir dir;
  void TearDown() override {
    db_close(&main_table);
    dbt_close(&main_memo);
    db_close(&copy_table);
    dbt_close(&copy_memo);
  }
  std::string make_pelmora(const std::string& name, const std::string& memo) {
    std::string path = dir.file(name);
    EXPECT_EQ(db_create(path.c_str(), LAYOUT_FIELD_COUNT, LAYOUT_FIELDS), DB_OK);
    if (!memo.empty()) {
      EXPECT_EQ(dbt_create(dir.file(memo).c_str()), DB_OK);
    }
    return path;
  }
  // Opens name and reports the message code shown, -1 for none.
  int open_showing(int (*open)(const char*), const std::string& name, int* result) {
    int shown = msg_boxes_shown();
    KeyScript().text("x").use();
    *result = open(name.c_str());
    int code = msg_boxes_shown() == shown ? -1 : msg_last_code();
    EXPECT_LE(msg_boxes_shown(), shown + 1) << name;
    EXPECT_EQ(kbd_script_left(), code == -1 ? 1 : 0) << name;
    return code;
  }
};

TEST_F(OpenPairFixture, OpensTableAndMemoOfTheSameName) {
  const std::string cases[][2] = {{"NEW.DBF", "NEW.DBT"}, {"new.dbf", "new.dbt"}, {"Mixed.Dbf", "Mixed.Dbt"}};
  for (const auto& c : cases) {
    std::string path = make_pelmora(c[0], c[1]);
    int result = 0;
    EXPECT_EQ(open_showing(open_db_pair, path, &result), -1) << c[0];
    EXPECT_EQ(result, 1) << c[0];
    EXPECT_TRUE(db_is_open(&main_table)) << c[0];
    EXPECT_TRUE(dbt_is_open(&main_memo)) << c[0];
    EXPECT_FALSE(db_is_open(&copy_table)) << c[0];
    db_close(&main_table);
    dbt_close(&main_memo);
  }
}

TEST_F(OpenPairFixture, SecondPairUsesTheCopyHandles) {
  std::string path = make_pelmora("SRC.DBF", "SRC.DBT");
  int result = 0;
  EXPECT_EQ(open_showing(open_db_pair2, path, &result), -1);
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(db_is_open(&copy_table));
  EXPECT_TRUE(dbt_is_open(&copy_memo));
  EXPECT_FALSE(db_is_open(&main_table));
  EXPECT_FALSE(dbt_is_open(&main_memo));
}

TEST_F(OpenPairFixture, MissingTableShowsCannotOpen) {
  int result = 1;
  EXPECT_EQ(open_showing(open_db_pair, dir.file("NONE.DBF"), &result), MSG_CANNOT_OPEN);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(db_is_open(&main_table));
  EXPECT_FALSE(dbt_is_open(&main_memo));
}

TEST_F(OpenPairFixture, OtherRecordLengthShowsBadStructureAndClosesTheTable) {
  std::string path = dir.file("OTHER.DBF");
  FieldSpec fields[1] = {{"NAME", 'C', 10, 0}};
  ASSERT_EQ(db_create(path.c_str(), 1, fields), DB_OK);
  ASSERT_EQ(dbt_create(dir.file("OTHER.DBT").c_str()), DB_OK);
  for (auto open : {open_db_pair, open_db_pair2}) {
    int result = 1;
    EXPECT_EQ(open_showing(open, path, &result), MSG_BAD_STRUCTURE);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(db_is_open(&main_table));
    EXPECT_FALSE(db_is_open(&copy_table));
    EXPECT_FALSE(dbt_is_open(&main_memo));
    EXPECT_FALSE(dbt_is_open(&copy_memo));
  }
}

TEST_F(OpenPairFixture, MissingMemoShowsDbtMessageAndClosesTheTable) {
  std::string path = make_pelmora("LONE.DBF", "");
  for (auto open : {open_db_pair, open_db_pair2}) {
    int result = 1;
    EXPECT_EQ(open_showing(open, path, &result), MSG_DBT_CANNOT_OPEN);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(db_is_open(&main_table));
    EXPECT_FALSE(db_is_open(&copy_table));
  }
}

TEST_F(OpenPairFixture, MemoOfTheOtherCaseIsNotTaken) {
  // The memo of new.dbf is new.dbt; NEW.DBT belongs to another table.
  std::string path = make_pelmora("new.dbf", "NEW.DBT");
  int result = 1;
  EXPECT_EQ(open_showing(open_db_pair, path, &result), MSG_DBT_CANNOT_OPEN);
  EXPECT_EQ(result, 0);
}

}  // namespace
