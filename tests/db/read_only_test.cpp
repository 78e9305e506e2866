// The read-only open: what it decodes, what it reads at the ends of short and
// damaged files, and that it leaves both files exactly as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "db/header.h"
#include "db/memo.h"
#include "db/read_only.h"
#include "db/table.h"
#include "db/table_fixture.h"

namespace {

constexpr int DATA = 5;  // data bytes per test record

int64_t mtime_ns(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

TEST(ReadOnlyTable, DecodesTheHeaderReadsBatchesAndChangesNothing) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  ASSERT_EQ(make_table(path, DATA, "  * "), DB_OK);
  // A header whose day is 0: the engine's close would rewrite it, this close
  // must not.
  patch_file(path, 3, std::string(1, '\0'));
  const std::string before = read_file_bytes(path);
  const int64_t stamp = mtime_ns(path);

  DbReadTable t;
  ASSERT_EQ(db_open_read(path.c_str(), &t), DB_OK);
  EXPECT_EQ(fcntl(t.fd, F_GETFL) & O_ACCMODE, O_RDONLY) << "write access was asked for";
  EXPECT_EQ(t.version, DB_VERSION_PLAIN);
  EXPECT_EQ(t.count, 4);
  EXPECT_EQ(t.whole, 4);
  EXPECT_EQ(t.header_length, db_header_length_for(1));
  EXPECT_EQ(t.record_length, DATA + 1);
  EXPECT_EQ(t.size, static_cast<int64_t>(before.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.header), DB_HEADER_SIZE), before.substr(0, DB_HEADER_SIZE));

  std::vector<unsigned char> out(10 * (DATA + 1), 0);
  ASSERT_EQ(db_read_records(&t, 2, 2, out.data()), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), 2 * (DATA + 1)),
            " " + record_image(2, DATA) + "*" + record_image(3, DATA));
  // Asking beyond the last record gives the ones there are (the 1Ah after
  // them is no whole record).
  EXPECT_EQ(db_read_records(&t, 3, 10, out.data()), 2);
  EXPECT_EQ(db_read_records(&t, 0, 1, out.data()), 0);
  unsigned char mark = 0;
  EXPECT_EQ(db_read_bytes(&t, &mark, 1, t.size - 1), 1);
  EXPECT_EQ(mark, EOF_MARK);
  db_close_read(&t);
  EXPECT_EQ(t.fd, -1);
  db_close_read(&t);  // closing twice is harmless

  EXPECT_TRUE(read_file_bytes(path) == before) << "the table changed";
  EXPECT_EQ(mtime_ns(path), stamp);
}

TEST(ReadOnlyTable, ShortAndDamagedFiles) {
  struct Case {
    const char* what;
    std::string bytes;  // "" with exists false: no file at all
    bool exists;
    int result;
    int64_t whole;
  };
  TempDir dir;
  ASSERT_EQ(make_table(dir.file("GOOD.DBF"), DATA, "     "), DB_OK);
  const std::string good = read_file_bytes(dir.file("GOOD.DBF"));
  const long records_at = db_header_length_for(1);
  std::string past_end = good;
  past_end[8] = '\xFF', past_end[9] = '\x7F';  // a header length beyond the file
  std::string no_length = good;
  no_length[10] = 0, no_length[11] = 0;
  const std::vector<Case> cases = {
      {"no file", "", false, DB_ERR_OPEN, 0},
      {"an empty file", "", true, DB_ERR_EOF, 0},
      {"31 bytes", good.substr(0, 31), true, DB_ERR_EOF, 0},
      {"the header alone", good.substr(0, 32), true, DB_OK, 0},
      {"cut inside the third record", good.substr(0, records_at + 2 * (DATA + 1) + 3), true, DB_OK, 2},
      {"the header length past the end", past_end, true, DB_OK, 0},
      {"a record length of 0", no_length, true, DB_OK, 0},
      {"whole", good, true, DB_OK, 5},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("CASE.DBF");
    std::remove(path.c_str());
    if (c.exists) write_file_bytes(path, c.bytes);
    DbReadTable t;
    EXPECT_EQ(db_open_read(path.c_str(), &t), c.result) << c.what;
    EXPECT_EQ(t.whole, c.whole) << c.what;
    if (c.result != DB_OK) {
      EXPECT_EQ(t.fd, -1) << c.what;
    }
    db_close_read(&t);
  }
}

// A memo file written byte by byte: the header block naming next_block, then
// each text at its block.
std::string memo_file(uint32_t next_block, const std::vector<std::pair<int, std::string>>& texts) {
  std::string bytes(DBT_BLOCK, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>((next_block >> (8 * i)) & 0xFF);
  for (const auto& [block, text] : texts) {
    const size_t at = static_cast<size_t>(block) * DBT_BLOCK;
    if (bytes.size() < at + text.size()) bytes.resize(at + text.size(), '\0');
    bytes.replace(at, text.size(), text);
  }
  return bytes;
}

TEST(ReadOnlyMemo, TextsInAndBeyondTheWindow) {
  TempDir dir;
  const std::string path = dir.file("T.DBT");
  // Block 1: a short text.  A text that starts in the first window and ends
  // beyond it, and one longer than the window (read into the spill).
  const int64_t near_end = DBT_READ_WINDOW / DBT_BLOCK - 1;
  const std::string across(3 * DBT_BLOCK, 'a');
  const std::string longer(DBT_READ_WINDOW + 700, 'b');
  const int64_t after = near_end + 4;
  const int64_t unended = after + static_cast<int64_t>(longer.size()) / DBT_BLOCK + 2;
  const std::string bytes =
      memo_file(static_cast<uint32_t>(unended + 1), {{1, "hello\x1A"},
                                                     {static_cast<int>(near_end), across + "\x1A"},
                                                     {static_cast<int>(after), longer + "\x1A"},
                                                     {static_cast<int>(unended), "no end"}});
  write_file_bytes(path, bytes);

  DbReadMemo m;
  ASSERT_EQ(dbt_open_read(path.c_str(), &m), DB_OK);
  EXPECT_EQ(fcntl(m.fd, F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(m.next_block, static_cast<uint32_t>(unended + 1));
  EXPECT_EQ(m.size, static_cast<int64_t>(bytes.size()));
  struct Case {
    int64_t block;
    int result;
    std::string text;
  };
  const std::vector<Case> cases = {
      {1, DB_OK, "hello"},     {near_end, DB_OK, across}, {after, DB_OK, longer},
      {1, DB_OK, "hello"},     // back to the start after the window moved
      {unended, DB_ERR_EOF, ""}, {0, DB_ERR_EOF, ""},       {unended + 5, DB_ERR_EOF, ""},
  };
  for (const Case& c : cases) {
    const char* text = nullptr;
    long length = -1;
    EXPECT_EQ(dbt_read_text(&m, c.block, &text, &length), c.result) << "block " << c.block;
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), c.text) << "block " << c.block;
  }
  int64_t mark = 0;
  ASSERT_EQ(dbt_read_find_mark(&m, DBT_BLOCK + 2, &mark), DB_OK);
  EXPECT_EQ(mark, DBT_BLOCK + 5);
  dbt_close_read(&m);
  EXPECT_EQ(m.fd, -1);
  EXPECT_TRUE(read_file_bytes(path) == bytes) << "the memo file changed";

  write_file_bytes(path, std::string(DBT_BLOCK - 1, '\0'));
  EXPECT_EQ(dbt_open_read(path.c_str(), &m), DB_ERR_EOF);
  EXPECT_EQ(m.fd, -1);
  EXPECT_EQ(dbt_open_read(dir.file("NONE.DBT").c_str(), &m), DB_ERR_OPEN);
}

TEST(ReadOnlyMemo, PointerFields) {
  struct Case {
    const char* field;  // 10 bytes
    int kind;
    int64_t block;
  };
  const std::vector<Case> cases = {
      {"          ", DBT_POINTER_BLANK, 0},      {"        12", DBT_POINTER_BLOCK, 12},
      {"12        ", DBT_POINTER_BLOCK, 12},     {"   7      ", DBT_POINTER_BLOCK, 7},
      {"9999999999", DBT_POINTER_BLOCK, 9999999999}, {"         0", DBT_POINTER_ZERO, 0},
      {"     1 2  ", DBT_POINTER_NOT_NUMBER, 0}, {"      -12 ", DBT_POINTER_NOT_NUMBER, 0},
      {"       1A2", DBT_POINTER_NOT_NUMBER, 0},
  };
  for (const Case& c : cases) {
    int64_t block = 0;
    EXPECT_EQ(dbt_parse_pointer(reinterpret_cast<const unsigned char*>(c.field), &block), c.kind) << c.field;
    EXPECT_EQ(block, c.block) << c.field;
  }
}

}  // namespace
