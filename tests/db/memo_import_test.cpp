// Storing texts from files: block counts by size, the recorded size, in place
// and refused imports.
#include "memo_fixture.h"

namespace {

TEST_F(MemoFile, ImportingAnEmptyFileStoresOneMark) {
  std::string src = source("EMPTY", "");
  int32_t block = -1, size = -1;
  ASSERT_EQ(dbt_import_append(&memo, &block, src.c_str(), &size), DB_OK);
  EXPECT_EQ(block, 1);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(memo.next_block, 2);
  EXPECT_EQ(header_next(), 2u);
  std::string b = bytes();
  ASSERT_EQ(b.size(), 513u);
  EXPECT_EQ(b[512], '\x1A');
  int32_t length = 0;
  ASSERT_EQ(dbt_length(&memo, 1, &length), DB_OK);
  EXPECT_EQ(length, 1);
}

TEST_F(MemoFile, ImportBlocksDependOnTheSizeAlone) {
  std::string plain = text_of(512);
  std::string marked = plain;
  marked[511] = '\x1A';
  std::string early = text_of(2000);
  early[10] = '\x1A';
  struct Case {
    const char* name;
    std::string contents;
    int32_t blocks;
    size_t stored;  // bytes of the text written, before the end mark
  } cases[] = {
      {"511 bytes", text_of(511), 1, 511},
      {"512 bytes", plain, 2, 512},
      {"512 bytes ending in 1Ah", marked, 2, 512},
      {"1Ah at byte 11 of 2000", early, 4, 11},
  };
  for (const Case& c : cases) {
    std::string src = source("SRC", c.contents);
    int32_t before = memo.next_block;
    int32_t block = -1, size = -1;
    ASSERT_EQ(dbt_import_append(&memo, &block, src.c_str(), &size), DB_OK) << c.name;
    EXPECT_EQ(block, before) << c.name;
    EXPECT_EQ(size, static_cast<int32_t>(c.contents.size())) << c.name;
    EXPECT_EQ(memo.current_length, static_cast<int32_t>(c.contents.size()))
        << c.name << ": the source size is recorded";
    EXPECT_EQ(memo.next_block, before + c.blocks) << c.name;
    std::string b = bytes();
    size_t at = static_cast<size_t>(before) * 512;
    ASSERT_EQ(b.size(), at + c.stored + 1) << c.name;
    EXPECT_EQ(b.substr(at, c.stored), c.contents.substr(0, c.stored)) << c.name;
    EXPECT_EQ(b.back(), '\x1A') << c.name;
  }
}

TEST_F(MemoFile, AFollowingStoreUsesTheRecordedSourceSize) {
  // 2000 bytes with 1Ah at byte 11: 4 blocks by its size, 1 by its text.
  std::string early = text_of(2000);
  early[10] = '\x1A';
  std::string src = source("SRC", early);
  int32_t block = -1, size = -1;
  ASSERT_EQ(dbt_import_append(&memo, &block, src.c_str(), &size), DB_OK);
  ASSERT_EQ(memo.next_block, 5);
  // With the recorded 2000 bytes the text counts as the last one (1 + 4 = 5),
  // so a 3-block text goes at its block and next_block moves down.
  std::string text = text_of(1500);
  ASSERT_EQ(dbt_write(&memo, 1, text.data(), 1500), DB_OK);
  EXPECT_EQ(memo.next_block, 4);
  EXPECT_EQ(bytes().size(), 512u + 1501 + 1);
}

TEST_F(MemoFile, ImportInPlaceEndsWithItsTerminator) {
  ASSERT_EQ(append(text_of(600)), 1);  // 2 blocks
  ASSERT_EQ(append("next"), 3);
  std::string before = bytes();
  std::string plain = text_of(512, 'A');
  std::string src = source("SRC", plain);
  int32_t size = -1;
  ASSERT_EQ(dbt_import(&memo, 1, src.c_str(), &size), DB_OK);
  EXPECT_EQ(size, 512);
  std::string b = bytes();
  ASSERT_EQ(b.size(), before.size());
  EXPECT_EQ(b.substr(512, 512), plain);
  EXPECT_EQ(b[1024], '\x1A') << "terminator at the first byte of the second block";
  EXPECT_EQ(b.substr(1025), before.substr(1025));
  EXPECT_EQ(memo.next_block, 4);
  memo.current_block = 0;
  int32_t length = 0;
  ASSERT_EQ(dbt_length(&memo, 1, &length), DB_OK);
  EXPECT_EQ(length, 513);
}

TEST_F(MemoFile, ARefusedImportWritesNothing) {
  ASSERT_EQ(append("one block"), 1);
  ASSERT_EQ(append("next"), 2);
  std::string before = bytes();
  std::string src = source("SRC", text_of(600));
  fault_reset();
  fault_log_writes(true);
  int32_t size = -1;
  EXPECT_EQ(dbt_import(&memo, 1, src.c_str(), &size), DB_ERR_NOROOM);
  EXPECT_EQ(size, 0);
  EXPECT_TRUE(fault_write_log().empty());
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(fault_calls(FAULT_CLOSE), 1) << "the source is closed";
}

TEST_F(MemoFile, ImportFailures) {
  std::string before = bytes();
  int32_t block = -1, size = -1;
  EXPECT_EQ(dbt_import_append(&memo, &block, dir.file("MISSING").c_str(), &size), DB_ERR_OPEN);
  EXPECT_EQ(block, 1) << "the block is given out whether or not the store succeeds";
  EXPECT_EQ(size, 0);
  EXPECT_EQ(dbt_import(&memo, 2, dir.file("MISSING").c_str(), &size), DB_ERR_BLOCK);
  EXPECT_EQ(bytes(), before);

  std::string src = source("SRC", text_of(1200));
  fault_reset();
  fault_arm(FAULT_READ, 2);  // the second chunk of the source
  EXPECT_EQ(dbt_import_append(&memo, &block, src.c_str(), &size), DB_ERR_IO);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(memo.next_block, 1);
  EXPECT_EQ(fault_calls(FAULT_CLOSE), 1) << "the source is closed";
}

TEST_F(MemoFile, ImportFromADirectoryIsAnOpenFailure) {
  int32_t block = -1, size = -1;
  EXPECT_EQ(dbt_import_append(&memo, &block, dir.path.c_str(), &size), DB_ERR_OPEN);
}

}  // namespace
