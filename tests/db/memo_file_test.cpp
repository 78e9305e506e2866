// Creating, opening, closing, measuring and exporting memo files.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>

#include "memo_fixture.h"

namespace {

TEST_F(MemoFile, CreateGivesHeaderWithNextBlockOneAndOneMark) {
  std::string b = bytes();
  ASSERT_EQ(b.size(), 513u);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b.substr(1, 511), std::string(511, '\0'));
  EXPECT_EQ(b[512], '\x1A');
  EXPECT_EQ(memo.next_block, 1);
  EXPECT_EQ(memo.current_block, 0);
  EXPECT_EQ(memo.current_length, 0);
  EXPECT_EQ(dbt_is_open(&memo), 1);
}

TEST_F(MemoFile, CreateEmptiesAnExistingFile) {
  append(text_of(3000));
  ASSERT_EQ(dbt_close(&memo), DB_OK);
  ASSERT_EQ(dbt_create(path.c_str()), DB_OK);
  EXPECT_EQ(bytes().size(), 513u);
}

TEST_F(MemoFile, CreateFailures) {
  EXPECT_EQ(dbt_create(dir.file("no/such/dir.DBT").c_str()), DB_ERR_OPEN);
  std::string other = dir.file("W.DBT");
  fault_arm(FAULT_WRITE, 2);  // the end mark after the header
  EXPECT_EQ(dbt_create(other.c_str()), DB_ERR_IO);
  EXPECT_EQ(read_file_bytes(other).size(), 512u) << "an incomplete file stays on disk";
  fault_reset();
  fault_arm(FAULT_CLOSE, 1);
  EXPECT_EQ(dbt_create(other.c_str()), DB_ERR_IO);
}

TEST_F(MemoFile, OpenFailuresLeaveTheHandleAlone) {
  DbMemo other{7, 8, 9, 10};
  EXPECT_EQ(dbt_open(dir.file("MISSING.DBT").c_str(), &other), DB_ERR_OPEN);
  std::string short_file = source("SHORT.DBT", std::string(511, '\0'));
  EXPECT_EQ(dbt_open(short_file.c_str(), &other), DB_ERR_IO);
  EXPECT_EQ(other.handle, 7);
  EXPECT_EQ(other.next_block, 8);
  EXPECT_EQ(other.current_block, 9);
  EXPECT_EQ(other.current_length, 10);
}

TEST_F(MemoFile, CloseZeroesTheHandleAndASecondCloseIsRefused) {
  ASSERT_EQ(dbt_close(&memo), DB_OK);
  EXPECT_EQ(memo.handle, 0);
  EXPECT_EQ(memo.next_block, 0);
  EXPECT_EQ(dbt_is_open(&memo), 0);
  EXPECT_EQ(dbt_close(&memo), DB_ERR_OPEN);
  EXPECT_EQ(bytes().size(), 513u) << "close writes nothing";
}

// The system releases a descriptor even when its close reports an error: the
// handle must not keep it, or a second close would close whatever file got
// that descriptor next.
TEST_F(MemoFile, AFailingCloseReleasesTheHandle) {
  const int fd = dbt_fd(&memo);
  fault_arm(FAULT_CLOSE, 1);
  EXPECT_EQ(dbt_close(&memo), DB_ERR_IO);
  fault_reset();
  EXPECT_EQ(dbt_is_open(&memo), 0);
  EXPECT_EQ(memo.handle, 0);
  EXPECT_EQ(memo.next_block, 0);

  DbMemo other{};
  ASSERT_EQ(dbt_open(path.c_str(), &other), DB_OK);
  ASSERT_EQ(dbt_fd(&other), fd) << "the system hands the released descriptor out again";
  EXPECT_EQ(dbt_close(&memo), DB_ERR_OPEN);
  int32_t block = 0;
  EXPECT_EQ(dbt_write_append(&other, &block, "still open", 10), DB_OK) << "the other file's descriptor is untouched";
  EXPECT_EQ(dbt_close(&other), DB_OK);
}

TEST(MemoHandle, AllZeroIsClosedAndDescriptorZeroIsOpen) {
  DbMemo zero{};
  EXPECT_EQ(dbt_is_open(&zero), 0);
  DbMemo on_stdin{1, 1, 0, 0};
  EXPECT_EQ(dbt_is_open(&on_stdin), 1);
  EXPECT_EQ(dbt_fd(&on_stdin), 0);
  EXPECT_EQ(dbt_is_open(nullptr), 0);
}

TEST_F(MemoFile, ReadingRangeAndHandleTests) {
  append(text_of(100));  // next_block 2
  struct Case {
    int32_t block;
    int expected;
  } cases[] = {{0, DB_ERR_BLOCK}, {-1, DB_ERR_BLOCK}, {2, DB_ERR_BLOCK}, {INT32_MAX, DB_ERR_BLOCK}, {1, DB_OK}};
  for (const Case& c : cases) {
    int32_t length = -5, written = -5;
    EXPECT_EQ(dbt_length(&memo, c.block, &length), c.expected) << "block " << c.block;
    EXPECT_EQ(dbt_export(&memo, c.block, dir.file("OUT").c_str(), &written), c.expected) << "block " << c.block;
    EXPECT_EQ(length, c.expected == DB_OK ? 101 : 0) << "block " << c.block;
    EXPECT_EQ(written, c.expected == DB_OK ? 101 : 0) << "block " << c.block;
  }
  DbMemo closed{};
  int32_t length = -5;
  EXPECT_EQ(dbt_length(&closed, 1, &length), DB_ERR_OPEN);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(dbt_export(&closed, 1, dir.file("OUT2").c_str(), &length), DB_ERR_OPEN);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(read_file_bytes(dir.file("OUT2")), "") << "nothing is created before the tests pass";
}

TEST_F(MemoFile, LengthCountsUpToTheFirstMarkAcrossBlocks) {
  struct Case {
    size_t n;
    int32_t expected;
  } cases[] = {{0, 1}, {1, 2}, {510, 511}, {511, 512}, {512, 513}, {1500, 1501}};
  for (const Case& c : cases) {
    int32_t block = append(text_of(c.n));
    int32_t length = 0;
    ASSERT_EQ(dbt_length(&memo, block, &length), DB_OK) << "n " << c.n;
    EXPECT_EQ(length, c.expected) << "n " << c.n;
    EXPECT_EQ(memo.current_block, block);
    EXPECT_EQ(memo.current_length, c.expected);
  }
}

TEST_F(MemoFile, ExportWritesTheTextAndItsTerminator) {
  std::string text = text_of(100);
  int32_t block = append(text);
  append(text_of(700, 'A'));
  memo.current_block = 0;
  int32_t written = 0;
  std::string out = dir.file("OUT.TXT");
  write_file_bytes(out, std::string(3000, 'z'));  // a longer file of that name goes
  ASSERT_EQ(dbt_export(&memo, block, out.c_str(), &written), DB_OK);
  EXPECT_EQ(written, 101);
  EXPECT_EQ(read_file_bytes(out), text + "\x1A");
  EXPECT_EQ(memo.current_block, block);
  EXPECT_EQ(memo.current_length, 101);
}

// A plain file of the output name is written over in place: the same file,
// cut after the text.  (Names that are no plain file: memo_work_file_test.)
TEST_F(MemoFile, ExportWritesAPlainFileOverInPlace) {
  const std::string text = text_of(700);
  const int32_t block = append(text);
  const std::string out = dir.file("OUT.TXT");
  write_file_bytes(out, std::string(2000, 'v'));
  struct stat before, after;
  ASSERT_EQ(stat(out.c_str(), &before), 0);
  ASSERT_EQ(dbt_export(&memo, block, out.c_str(), nullptr), DB_OK);
  ASSERT_EQ(stat(out.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(read_file_bytes(out), text + "\x1A");
}

TEST_F(MemoFile, ExportOfATextFillingWholeBlocks) {
  std::string text = text_of(1023);  // 1024 bytes with its terminator: exactly 2 blocks
  int32_t block = append(text);
  int32_t written = 0;
  std::string out = dir.file("OUT.TXT");
  ASSERT_EQ(dbt_export(&memo, block, out.c_str(), &written), DB_OK);
  EXPECT_EQ(written, 1024);
  EXPECT_EQ(read_file_bytes(out), text + "\x1A");
}

TEST_F(MemoFile, ExportFailures) {
  int32_t block = append(text_of(1200));
  int32_t written = -1;
  EXPECT_EQ(dbt_export(&memo, block, dir.file("no/dir/OUT").c_str(), &written), DB_ERR_OPEN);
  EXPECT_EQ(written, 0);

  std::string out = dir.file("OUT.TXT");
  write_file_bytes(out, std::string(3000, 'z'));
  memo.current_block = 0;
  fault_arm(FAULT_WRITE, 1, FAULT_SHORT);  // the text and its mark, cut short
  EXPECT_EQ(dbt_export(&memo, block, out.c_str(), &written), DB_ERR_IO);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(read_file_bytes(out), text_of(1200).substr(0, 600)) << "the incomplete output stays on disk, nothing older";
  EXPECT_EQ(memo.current_block, 0) << "nothing is remembered after a failure";

  // The cut that ends the file after the text fails: the export fails.
  fault_reset();
  fault_arm(FAULT_CUT, 1);
  EXPECT_EQ(dbt_export(&memo, block, out.c_str(), &written), DB_ERR_IO);
  EXPECT_EQ(written, 0);

  fault_reset();
  fault_arm(FAULT_READ, 1);
  EXPECT_EQ(dbt_length(&memo, block, &written), DB_ERR_IO);
  EXPECT_EQ(written, 0);
}

}  // namespace
