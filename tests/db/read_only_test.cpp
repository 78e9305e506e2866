// The read-only open: what it decodes, what it reads at the ends of short and
// damaged files, and that it leaves both files exactly as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
      {1, DB_OK, "hello"},       {near_end, DB_OK, across}, {after, DB_OK, longer},
      {1, DB_OK, "hello"},  // back to the start after the window moved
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

// What a reader with no window would find: the first 1Ah at or after offset
// and before limit, or -1.
int64_t mark_in(const std::string& bytes, int64_t offset, int64_t limit) {
  limit = std::min<int64_t>(limit, static_cast<int64_t>(bytes.size()));
  if (offset >= limit) return -1;
  const size_t at = bytes.find('\x1A', static_cast<size_t>(offset));
  return at == std::string::npos || static_cast<int64_t>(at) >= limit ? -1 : static_cast<int64_t>(at);
}

// Texts of every size about the page, the window and the spill's bound,
// read in the order they lie, reversed, with each pair exchanged and
// shuffled, as whole texts, as held bytes, and up to a limit: each answer
// must be the one the file's bytes give, wherever the window and the spill
// stood before.
TEST(ReadOnlyMemo, EveryOrderGivesTheTextsTheBytesHold) {
  TempDir dir;
  const std::string path = dir.file("T.DBT");
  const std::vector<long> sizes = {0,
                                   1,
                                   DBT_BLOCK - 1,
                                   DBT_READ_PAGE - 1,
                                   DBT_READ_PAGE,
                                   DBT_READ_PAGE + 1,
                                   3000,
                                   DBT_READ_WINDOW - DBT_READ_PAGE,
                                   DBT_READ_WINDOW - 1,
                                   DBT_READ_WINDOW,
                                   DBT_READ_WINDOW + 1,
                                   200,
                                   4 * DBT_READ_WINDOW + 3,
                                   5 * DBT_READ_WINDOW,
                                   700,
                                   DBT_READ_WINDOW / 2};
  std::vector<std::pair<int, std::string>> texts;
  std::vector<int64_t> blocks;
  int64_t block = 1;
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::string text(static_cast<size_t>(sizes[i]), static_cast<char>('a' + i));
    for (size_t k = 0; k < text.size(); k += 97) text[k] = static_cast<char>('A' + (k / 97) % 26);
    texts.push_back({static_cast<int>(block), text + "\x1A"});
    blocks.push_back(block);
    block += (sizes[i] + 1 + DBT_BLOCK - 1) / DBT_BLOCK;
  }
  // Texts without end marks: the file ends first.
  const int64_t unended = block;
  for (int64_t k = 0; k < 3; ++k) {
    texts.push_back({static_cast<int>(unended + 10 * k), std::string(static_cast<size_t>(3000 - 1000 * k), 'u')});
    blocks.push_back(unended + 10 * k);
  }
  const std::string bytes = memo_file(static_cast<uint32_t>(unended + 21), texts);
  write_file_bytes(path, bytes);
  const int64_t size = static_cast<int64_t>(bytes.size());

  std::vector<size_t> in_order(blocks.size());
  for (size_t i = 0; i < in_order.size(); ++i) in_order[i] = i;
  std::vector<size_t> reversed(in_order.rbegin(), in_order.rend());
  std::vector<size_t> pairs = in_order;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) std::swap(pairs[i], pairs[i + 1]);
  std::vector<size_t> shuffled = in_order;
  for (size_t i = 0; i < shuffled.size(); ++i) std::swap(shuffled[i], shuffled[(i * 7 + 3) % shuffled.size()]);
  const struct {
    const char* name;
    const std::vector<size_t>& order;
  } orders[] = {{"in order", in_order}, {"reversed", reversed}, {"pairs exchanged", pairs}, {"shuffled", shuffled}};

  for (const auto& o : orders) {
    SCOPED_TRACE(o.name);
    DbReadMemo m;
    ASSERT_EQ(dbt_open_read(path.c_str(), &m), DB_OK);
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t i : o.order) {
        const int64_t b = blocks[i];
        const int64_t at = b * DBT_BLOCK;
        const int64_t mark = mark_in(bytes, at, size);
        SCOPED_TRACE("block " + std::to_string(b) + ", pass " + std::to_string(pass));
        const char* text = nullptr;
        long length = -1;
        if (pass == 0) {
          ASSERT_EQ(dbt_read_text(&m, b, &text, &length), mark < 0 ? DB_ERR_EOF : DB_OK);
          const std::string want =
              mark < 0 ? "" : bytes.substr(static_cast<size_t>(at), static_cast<size_t>(mark - at));
          ASSERT_TRUE(std::string(text, static_cast<size_t>(length)) == want) << "length " << length;
          // The held bytes, then the text again: the start of what the file
          // holds from the block on.
          ASSERT_EQ(dbt_read_held(&m, b, &text, &length), DB_OK);
          ASSERT_LE(at + length, size);
          ASSERT_TRUE(std::string(text, static_cast<size_t>(length)) ==
                      bytes.substr(static_cast<size_t>(at), static_cast<size_t>(length)));
          ASSERT_EQ(dbt_read_text(&m, b, &text, &length), mark < 0 ? DB_ERR_EOF : DB_OK);
          ASSERT_TRUE(std::string(text, static_cast<size_t>(length)) == want);
        } else {
          // Up to a limit inside the text and past it, then the span there.
          for (int64_t limit : {at + 1, at + DBT_READ_PAGE + 5, at + DBT_READ_WINDOW + 9, size}) {
            int64_t found = -1, data_end = -1;
            const int r = dbt_read_find_mark_before(&m, at, limit, &found, &data_end);
            const int64_t want = mark_in(bytes, at, limit);
            ASSERT_EQ(r, want < 0 ? DB_ERR_EOF : DB_OK) << "limit " << limit;
            const int64_t end = want < 0 ? std::min(limit, size) : want;
            if (want >= 0) {
              ASSERT_EQ(found, want) << "limit " << limit;
            } else {
              ASSERT_EQ(data_end, end) << "limit " << limit;
            }
            ASSERT_EQ(dbt_read_span(&m, at, end, &text, &length), DB_OK) << "limit " << limit;
            ASSERT_TRUE(std::string(text, static_cast<size_t>(length)) ==
                        bytes.substr(static_cast<size_t>(at), static_cast<size_t>(end - at)));
          }
        }
      }
    }
    // Why: a window that followed texts backwards would read a window's
    // length for each of them.
    if (o.order == reversed) {
      EXPECT_LT(m.spill.size(), static_cast<size_t>(6 * DBT_READ_WINDOW + DBT_READ_PAGE));
    }
    dbt_close_read(&m);
  }
}

// A text behind the window is read on its own: the window keeps its place
// for the texts after it.
TEST(ReadOnlyMemo, ATextBehindTheWindowLeavesTheWindowWhereItIs) {
  TempDir dir;
  const std::string path = dir.file("T.DBT");
  const int64_t far = 3 * DBT_READ_WINDOW / DBT_BLOCK;
  write_file_bytes(
      path, memo_file(static_cast<uint32_t>(far + 2),
                      {{1, "first\x1A"}, {static_cast<int>(far), "far\x1A"}, {static_cast<int>(far + 1), "next\x1A"}}));
  DbReadMemo m;
  ASSERT_EQ(dbt_open_read(path.c_str(), &m), DB_OK);
  const char* text = nullptr;
  long length = 0;
  ASSERT_EQ(dbt_read_text(&m, far, &text, &length), DB_OK);
  const int64_t window_start = m.window_start;
  ASSERT_EQ(dbt_read_text(&m, 1, &text, &length), DB_OK);
  EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "first");
  EXPECT_EQ(m.window_start, window_start);
  ASSERT_EQ(dbt_read_held(&m, far + 1, &text, &length), DB_OK);
  EXPECT_EQ(std::string(text, 5), "next\x1A");
  EXPECT_EQ(m.window_start, window_start);
  dbt_close_read(&m);
}

// A sparse memo file whose texts have no end: a text is given up at the
// end of the file's data, whether it lies ahead of the window or behind it,
// and what is held stays bounded, not the size the file claims.
TEST(ReadOnlyMemo, AHoleOfGigabytesIsSkippedNotHeld) {
  TempDir dir;
  const std::string path = dir.file("T.DBT");
  const int64_t late = 3 * DBT_READ_WINDOW / DBT_BLOCK;
  write_file_bytes(path, memo_file(0x7fffffff, {{1, std::string(5000, 'a')}, {static_cast<int>(late), "late"}}));
  ASSERT_EQ(::truncate(path.c_str(), int64_t{2} << 30), 0);
  DbReadMemo m;
  ASSERT_EQ(dbt_open_read(path.c_str(), &m), DB_OK);
  const char* text = nullptr;
  long length = 0;
  for (int64_t block : {late, int64_t{1}, late, int64_t{1}}) {
    EXPECT_EQ(dbt_read_text(&m, block, &text, &length), DB_ERR_EOF) << block;
    int64_t mark = 0, data_end = 0;
    EXPECT_EQ(dbt_read_find_mark_before(&m, block * DBT_BLOCK, m.size, &mark, &data_end), DB_ERR_EOF) << block;
    EXPECT_LT(data_end, int64_t{1} << 30) << block;  // the data ends long before the file
    EXPECT_GE(data_end, block == 1 ? DBT_BLOCK + 5000 : late * DBT_BLOCK + 4) << block;
  }
  EXPECT_LE(m.spill.size(), static_cast<size_t>(5 * DBT_READ_WINDOW));
  dbt_close_read(&m);
}

TEST(ReadOnlyMemo, PointerFields) {
  struct Case {
    const char* field;  // 10 bytes
    int kind;
    int64_t block;
  };
  const std::vector<Case> cases = {
      {"          ", DBT_POINTER_BLANK, 0},          {"        12", DBT_POINTER_BLOCK, 12},
      {"12        ", DBT_POINTER_BLOCK, 12},         {"   7      ", DBT_POINTER_BLOCK, 7},
      {"9999999999", DBT_POINTER_BLOCK, 9999999999}, {"         0", DBT_POINTER_ZERO, 0},
      {"     1 2  ", DBT_POINTER_NOT_NUMBER, 0},     {"      -12 ", DBT_POINTER_NOT_NUMBER, 0},
      {"       1A2", DBT_POINTER_NOT_NUMBER, 0},
  };
  for (const Case& c : cases) {
    int64_t block = 0;
    EXPECT_EQ(dbt_parse_pointer(reinterpret_cast<const unsigned char*>(c.field), &block), c.kind) << c.field;
    EXPECT_EQ(block, c.block) << c.field;
  }
}

}  // namespace
