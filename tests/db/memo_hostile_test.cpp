// Damaged memo files: impossible header numbers, texts without a terminator,
// files shorter than their header claims.  Nothing may crash, hang or write
// outside what the tests allow.
#include <climits>

#include "memo_fixture.h"

namespace {

std::string header_with(uint32_t next_block) {
  std::string h(512, '\0');
  for (int i = 0; i < 4; ++i) h[static_cast<size_t>(i)] = static_cast<char>(next_block >> (8 * i));
  return h;
}

class MemoHostile : public ::testing::Test {
 protected:
  void SetUp() override { fault_reset(); }
  void TearDown() override {
    if (dbt_is_open(&memo)) dbt_close(&memo);
  }
  void open_with(const std::string& contents) {
    path = dir.file("BAD.DBT");
    write_file_bytes(path, contents);
    ASSERT_EQ(dbt_open(path.c_str(), &memo), DB_OK);
  }
  TempDir dir;
  std::string path;
  DbMemo memo{};
};

TEST_F(MemoHostile, NextBlockAboveTwoToTheThirtyFirstRefusesEveryBlock) {
  open_with(header_with(0xFFFFFFF0u) + "text\x1A");
  EXPECT_LT(memo.next_block, 0);
  int32_t length = -1;
  for (int32_t block : {1, 2, INT32_MAX}) {
    EXPECT_EQ(dbt_length(&memo, block, &length), DB_ERR_BLOCK) << "block " << block;
    EXPECT_EQ(dbt_write(&memo, block, "x", 1), DB_ERR_BLOCK) << "block " << block;
  }
  int32_t block = 0;
  EXPECT_EQ(dbt_write_append(&memo, &block, "x", 1), DB_ERR_BLOCK);
  EXPECT_EQ(read_file_bytes(path).size(), 517u);
}

TEST_F(MemoHostile, AStoreThatWouldCarryNextBlockPastTheLimitIsRefused) {
  open_with(header_with(0x7FFFFFFFu) + "\x1A");
  std::string before = read_file_bytes(path);
  int32_t block = 0;
  EXPECT_EQ(dbt_write_append(&memo, &block, "x", 1), DB_ERR_NOROOM);
  EXPECT_EQ(block, INT32_MAX);
  EXPECT_EQ(memo.next_block, INT32_MAX);
  EXPECT_EQ(read_file_bytes(path), before);
}

TEST_F(MemoHostile, ABlockBeyondTheEndOfTheFileMeasuresEmpty) {
  open_with(header_with(1000) + "\x1A");
  int32_t length = -1;
  EXPECT_EQ(dbt_length(&memo, 999, &length), DB_OK);
  EXPECT_EQ(length, 0);
}

TEST_F(MemoHostile, ATextWithoutTerminatorRunsToTheEndOfTheFile) {
  open_with(header_with(4) + std::string(1300, 'x'));
  int32_t length = -1;
  ASSERT_EQ(dbt_length(&memo, 1, &length), DB_OK);
  EXPECT_EQ(length, 1300);
  int32_t written = -1;
  std::string out = dir.file("OUT");
  ASSERT_EQ(dbt_export(&memo, 2, out.c_str(), &written), DB_OK);
  EXPECT_EQ(written, 1300 - 512);
  EXPECT_EQ(read_file_bytes(out), std::string(1300 - 512, 'x'));
}

TEST_F(MemoHostile, AHeaderWithoutTextsAndAShortFile) {
  open_with(header_with(2));  // next_block 2, but the file ends after the header
  int32_t length = -1;
  EXPECT_EQ(dbt_length(&memo, 1, &length), DB_OK);
  EXPECT_EQ(length, 0);
  // The empty old text counts as one block and is the last: a 1-block text
  // goes in place.
  ASSERT_EQ(dbt_write(&memo, 1, "ab", 2), DB_OK);
  EXPECT_EQ(memo.next_block, 2);
  EXPECT_EQ(read_file_bytes(path).substr(512), "ab\x1A");

  DbMemo other{};
  write_file_bytes(dir.file("TINY.DBT"), "\x02\x00");
  EXPECT_EQ(dbt_open(dir.file("TINY.DBT").c_str(), &other), DB_ERR_IO);
  EXPECT_EQ(dbt_is_open(&other), 0);
}

TEST_F(MemoHostile, AFieldWithAHugeNumberNamesNoReadableBlock) {
  open_with(header_with(3) + "a\x1A");
  int32_t block = dbt_field_block("9999999999");
  int32_t length = -1;
  EXPECT_EQ(dbt_length(&memo, block, &length), DB_ERR_BLOCK);
  EXPECT_EQ(dbt_write(&memo, block, "x", 1), DB_ERR_BLOCK);
}

}  // namespace
