// Storing texts from a buffer: the end of the file, in place, and refusals.
#include <climits>

#include "memo_fixture.h"

namespace {

TEST_F(MemoFile, HundredBytesAppendedToAnEmptyFile) {
  std::string text = text_of(100);
  int32_t block = -1;
  ASSERT_EQ(dbt_write_append(&memo, &block, text.data(), 100), DB_OK);
  EXPECT_EQ(block, 1);
  std::string b = bytes();
  ASSERT_EQ(b.size(), 614u);
  EXPECT_EQ(b.substr(512, 100), text);
  EXPECT_EQ(b[612], '\x1A');
  EXPECT_EQ(b[613], '\x1A');
  EXPECT_EQ(memo.next_block, 2);
  EXPECT_EQ(header_next(), 2u);
  EXPECT_EQ(b.substr(4, 508), std::string(508, '\0'));
  EXPECT_EQ(memo.current_block, 1);
  EXPECT_EQ(memo.current_length, 101);
}

TEST_F(MemoFile, BlocksNeededAtTheBoundaries) {
  struct Case {
    size_t n;
    int32_t blocks;
  } cases[] = {{0, 1}, {1, 1}, {510, 1}, {511, 1}, {512, 2}, {1023, 2}, {1024, 3}, {65535, 128}};
  for (const Case& c : cases) {
    int32_t before = memo.next_block;
    int32_t block = append(text_of(c.n));
    EXPECT_EQ(block, before) << "n " << c.n;
    EXPECT_EQ(memo.next_block, before + c.blocks) << "n " << c.n;
    EXPECT_EQ(header_next(), static_cast<uint32_t>(before + c.blocks)) << "n " << c.n;
    EXPECT_EQ(bytes().size(), static_cast<size_t>(before) * 512 + c.n + 2) << "n " << c.n;
  }
}

TEST_F(MemoFile, ABufferHoldingAMarkStoresUpToIt) {
  std::string text = text_of(50);
  text[9] = '\x1A';
  int32_t block = -1;
  ASSERT_EQ(dbt_write_append(&memo, &block, text.data(), 50), DB_OK);
  EXPECT_EQ(memo.current_length, 10);
  std::string b = bytes();
  ASSERT_EQ(b.size(), 512u + 10 + 1);
  EXPECT_EQ(b.substr(512, 10), text.substr(0, 10));
  int32_t length = 0;
  ASSERT_EQ(dbt_length(&memo, block, &length), DB_OK);
  EXPECT_EQ(length, 10);
}

TEST_F(MemoFile, StoringRangeAndHandleTests) {
  append("x");  // next_block 2
  std::string before = bytes();
  EXPECT_EQ(dbt_write(&memo, 3, "y", 1), DB_ERR_BLOCK);
  EXPECT_EQ(dbt_write(&memo, 0, "y", 1), DB_ERR_BLOCK);
  EXPECT_EQ(dbt_write(&memo, -2, "y", 1), DB_ERR_BLOCK);
  DbMemo closed{};
  int32_t block = -1;
  EXPECT_EQ(dbt_write_append(&closed, &block, "y", 1), DB_ERR_OPEN);
  EXPECT_EQ(block, 0);
  EXPECT_EQ(bytes(), before);
}

// Texts: 600 bytes at block 1 (length 601, 2 blocks), then 100 bytes at 3.
class MemoTwoTexts : public MemoFile {
 protected:
  void SetUp() override {
    MemoFile::SetUp();
    ASSERT_EQ(append(text_of(600)), 1);
    ASSERT_EQ(append(text_of(100, 'A')), 3);
  }
};

TEST_F(MemoTwoTexts, AnInnerTextIsReplacedInPlaceWhenItFits) {
  for (bool remembered : {false, true}) {
    SCOPED_TRACE(remembered ? "old length remembered" : "old length measured");
    std::string before = bytes();
    if (remembered) {
      int32_t length = 0;
      ASSERT_EQ(dbt_length(&memo, 1, &length), DB_OK);
    } else {
      memo.current_block = 0;
    }
    std::string text = text_of(1000, 'A');
    ASSERT_EQ(dbt_write(&memo, 1, text.data(), 1000), DB_OK);
    std::string after = bytes();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(512, 1000), text);
    EXPECT_EQ(after[1512], '\x1A');
    EXPECT_EQ(after.substr(1536), before.substr(1536)) << "the next text is untouched";
    EXPECT_EQ(memo.next_block, 4);
    EXPECT_EQ(header_next(), 4u);
    EXPECT_EQ(memo.current_length, 1001);
  }
}

TEST_F(MemoTwoTexts, AnInnerTextThatWouldGrowIsRefusedAndNothingIsWritten) {
  std::string text = text_of(1100);
  for (bool remembered : {false, true}) {
    SCOPED_TRACE(remembered ? "old length remembered" : "old length measured");
    if (remembered) {
      int32_t length = 0;
      ASSERT_EQ(dbt_length(&memo, 1, &length), DB_OK);
    } else {
      memo.current_block = 0;
    }
    std::string before = bytes();
    DbMemo handle_before = memo;
    fault_reset();
    fault_log_writes(true);
    EXPECT_EQ(dbt_write(&memo, 1, text.data(), 1100), DB_ERR_NOROOM);
    EXPECT_TRUE(fault_write_log().empty());
    EXPECT_EQ(fault_calls(FAULT_CUT), 0);
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(memo.next_block, handle_before.next_block);
  }
}

TEST_F(MemoTwoTexts, ChangingTheLastText) {
  // The last text (block 3) holds 101 bytes; header 512 bytes, so it starts at 1536.
  struct Case {
    size_t n;
    int32_t next_block;
    size_t file_size;
  } cases[] = {
      {1500, 6, 1536 + 1501 + 1},  // more blocks: at its block, the file ends after it
      {10, 4, 1536 + 11 + 1},      // fewer blocks: the file shrinks
      {1023, 5, 1536 + 1024 + 1},  // exactly 2 blocks: the end mark falls on block 5
  };
  for (const Case& c : cases) {
    std::string text = text_of(c.n, 'A');
    ASSERT_EQ(dbt_write(&memo, 3, text.data(), static_cast<uint16_t>(c.n)), DB_OK) << "n " << c.n;
    std::string b = bytes();
    EXPECT_EQ(memo.next_block, c.next_block) << "n " << c.n;
    EXPECT_EQ(header_next(), static_cast<uint32_t>(c.next_block)) << "n " << c.n;
    ASSERT_EQ(b.size(), c.file_size) << "n " << c.n;
    EXPECT_EQ(b.substr(1536, c.n), text) << "n " << c.n;
    EXPECT_EQ(b.substr(1536 + c.n), "\x1A\x1A") << "n " << c.n;
  }
}

TEST_F(MemoTwoTexts, TheLastTextWithTheSameBlockCountIsWrittenWithoutCutting) {
  std::string before = bytes();
  ASSERT_EQ(dbt_write(&memo, 3, "short", 5), DB_OK);
  std::string after = bytes();
  ASSERT_EQ(after.size(), before.size()) << "the file is not cut";
  EXPECT_EQ(after.substr(1536, 6), "short\x1A");
  EXPECT_EQ(after.substr(1542), before.substr(1542)) << "old bytes after the terminator stay";
  EXPECT_EQ(memo.next_block, 4);
}

TEST_F(MemoTwoTexts, AFailedEndMarkReportsIoAndKeepsNextBlock) {
  std::string text = text_of(1500);
  fault_arm(FAULT_CUT, 1);
  EXPECT_EQ(dbt_write(&memo, 3, text.data(), 1500), DB_ERR_IO);
  EXPECT_EQ(memo.next_block, 4);
  EXPECT_EQ(header_next(), 4u);
}

TEST_F(MemoTwoTexts, AFailedHeaderRewriteLeavesTheHeaderBehindTheHandle) {
  std::string text = text_of(1500);
  fault_arm(FAULT_WRITE, 4);  // text, terminator, end mark, then the header
  int32_t block = -1;
  EXPECT_EQ(dbt_write_append(&memo, &block, text.data(), 1500), DB_ERR_IO);
  EXPECT_EQ(block, 4);
  EXPECT_EQ(memo.next_block, 7);
  EXPECT_EQ(header_next(), 4u);
}

TEST_F(MemoFile, ANullBufferStoresAnEmptyText) {
  int32_t block = -1;
  ASSERT_EQ(dbt_write_append(&memo, &block, nullptr, 40), DB_OK);
  EXPECT_EQ(memo.current_length, 1);
  EXPECT_EQ(bytes().size(), 514u);
}

}  // namespace
