// Texts added at the end of a memo file together: each at its own blocks,
// the same bytes that storing them one by one at the end gives, and a
// failure that leaves the header and next_block as they were.
#include <string_view>
#include <vector>

#include "db/memo_append.h"
#include "memo_fixture.h"

namespace {

TEST_F(MemoFile, TextsTogetherGiveTheFileThatStoringThemOneByOneGives) {
  append(text_of(600));  // a text already there, of two blocks
  const std::vector<std::string> texts = {text_of(511, 'b'), "", text_of(512, 'c'), "cut\x1Ahere", text_of(100, 'd')};
  std::vector<std::string_view> views(texts.begin(), texts.end());
  std::vector<int32_t> blocks(texts.size(), -1);
  ASSERT_EQ(dbt_append_texts(&memo, views.data(), static_cast<int>(views.size()), blocks.data()), DB_OK);
  EXPECT_EQ(blocks, (std::vector<int32_t>{3, 4, 5, 7, 8}));
  EXPECT_EQ(memo.next_block, 9);
  EXPECT_EQ(header_next(), 9u);
  const std::string together = bytes();

  // The same texts stored one by one at the end of a second file.
  DbMemo other{};
  const std::string second = dir.file("ONE.DBT");
  ASSERT_EQ(dbt_create(second.c_str()), DB_OK);
  ASSERT_EQ(dbt_open(second.c_str(), &other), DB_OK);
  int32_t block = 0;
  std::string first = text_of(600);
  ASSERT_EQ(dbt_write_append(&other, &block, first.data(), 600), DB_OK);
  for (const std::string& t : texts)
    ASSERT_EQ(dbt_write_append(&other, &block, t.data(), static_cast<uint16_t>(t.size())), DB_OK);
  dbt_close(&other);
  const std::string one_by_one = read_file_bytes(second);
  ASSERT_EQ(together.size(), one_by_one.size());
  // Texts and terminators agree; the bytes after a terminator mean nothing.
  for (int32_t b : blocks) {
    size_t at = static_cast<size_t>(b) * 512;
    size_t end = together.find('\x1A', at);
    EXPECT_EQ(together.substr(at, end - at + 1), one_by_one.substr(at, end - at + 1)) << "block " << b;
  }
  EXPECT_EQ(together.substr(together.size() - 2), "\x1A\x1A");
  EXPECT_EQ(together.substr(0, 4), one_by_one.substr(0, 4));
}

TEST_F(MemoFile, AFailedWriteLeavesTheHeaderAndTheTextsThatWereThere) {
  append("kept");
  const std::string before = bytes();
  for (FaultOp op : {FAULT_WRITE, FAULT_SEEK, FAULT_CUT}) {
    for (int nth : {1, 2}) {
      if (op != FAULT_WRITE && nth == 2) continue;
      fault_reset();
      fault_arm(op, nth);
      std::string_view text("new text");
      int32_t block = -1;
      EXPECT_EQ(dbt_append_texts(&memo, &text, 1, &block), DB_ERR_IO)
          << "fault " << static_cast<int>(op) << " call " << nth;
      fault_reset();
      EXPECT_EQ(memo.next_block, 2) << "next_block moved past texts that are not all there";
      EXPECT_EQ(header_next(), 2u);
      EXPECT_EQ(bytes().substr(0, 517), before.substr(0, 517)) << "the text that was there changed";
    }
  }
}

TEST_F(MemoFile, ManyTextsGoInPiecesThatAFailureStopsBeforeTheHeader) {
  // Some 6 MB of texts: many of one block, some longer than a piece.
  std::vector<std::string> texts;
  for (int k = 0; k < 8000; ++k)
    texts.push_back(text_of(static_cast<size_t>(k % 700), static_cast<char>('a' + k % 26)));
  texts.insert(texts.begin() + 100, text_of(1500000, 'L'));
  texts.push_back(text_of(2 << 20, 'M'));
  std::vector<std::string_view> views(texts.begin(), texts.end());
  const std::string before = bytes();

  // A write that fails after some pieces are in: nothing names them.
  fault_reset();
  fault_arm(FAULT_WRITE, 3);
  std::vector<int32_t> blocks(texts.size(), -1);
  EXPECT_EQ(dbt_append_texts(&memo, views.data(), static_cast<int>(views.size()), blocks.data()), DB_ERR_IO);
  fault_reset();
  EXPECT_EQ(memo.next_block, 1);
  EXPECT_EQ(header_next(), 1u);
  EXPECT_EQ(bytes().substr(0, 512), before.substr(0, 512));

  ASSERT_EQ(dbt_append_texts(&memo, views.data(), static_cast<int>(views.size()), blocks.data()), DB_OK);
  const std::string file = bytes();
  EXPECT_EQ(header_next(), static_cast<uint32_t>(memo.next_block));
  EXPECT_EQ(file.size(), static_cast<size_t>(blocks.back()) * 512 + texts.back().size() + 2);
  for (size_t k = 0; k < texts.size(); ++k) {
    const size_t at = static_cast<size_t>(blocks[k]) * 512;
    ASSERT_EQ(file.compare(at, texts[k].size(), texts[k]), 0) << "text " << k;
    ASSERT_EQ(file[at + texts[k].size()], '\x1A') << "text " << k;
    // Zeros from the end mark to the next text, none a stray 1Ah; the last
    // text ends the file with a second 1Ah.
    if (k + 1 < texts.size()) {
      const size_t next = static_cast<size_t>(blocks[k + 1]) * 512;
      ASSERT_EQ(file.find_first_not_of('\0', at + texts[k].size() + 1), next) << "text " << k;
    } else {
      ASSERT_EQ(file.substr(at + texts[k].size()), "\x1A\x1A");
    }
  }
}

}  // namespace
