// A memo text read piece by piece gives, for pieces of every size, the bytes
// that the text held whole gives: pelmo show's indented lines with their
// escapes, and the plain UTF-8 that pelmo memo prints.  The texts hold what
// a piece boundary may cut: a double-byte character (表 ends in 5Ch), CR LF,
// a lone CR, a lead byte at the text's end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/memo.h"
#include "db/read_only.h"
#include "pelmo/pelmo_fixture.h"
#include "pelmo/read/export_text.h"
#include "pelmo/read/show_memo.h"
#include "pelmo/record/memo_span.h"
#include "pelmo/record/memo_text.h"
#include "pelmo/cli/visible.h"
#include "support/file_bytes.h"
#include "support/show_bytes.h"
#include "support/temp_dir.h"

namespace {

// The memo lines of a show block as they were made from the text held
// whole: converted at once, then cut at each LF.
std::string held_lines(const std::string& sjis) {
  const auto row = std::make_unique<ExportRow>();
  export_set_memo(row.get(), sjis.data(), sjis.size());
  std::string out;
  const char* text = row->memo.data;
  size_t at = 0;
  while (at < row->memo_length) {
    const void* lf = std::memchr(text + at, '\n', row->memo_length - at);
    const size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text) : row->memo_length;
    out += "    ";
    visible_append(text + at, end - at, true, &out);
    out.push_back('\n');
    at = end + 1;
  }
  return out;
}

// A text longer than a piece of the memo file: where the pieces of
// MEMO_PIECE bytes end lie a double-byte character (the first piece then
// ends a byte early), a CR LF, a lone CR and a pair whose second byte is a
// CR; after them lines of every kind.
std::string long_text() {
  const std::string mixed =
      "\x95\x5C\x8E\xA6 \x83\x5C\x83\x74\x83\x67\tA:\\DOC\r\n\x1B[31m red\r lone\n bare LF\r\r\n\x7F\xFD\x80\xA0\xB1";
  const size_t p = MEMO_PIECE;
  std::string t(p - 1, 'x');
  t += "\x95\x5C";  // P-1 .. P: cut by the first boundary
  t += std::string(2 * p - 2 - t.size(), 'y');
  t += "\r\n";  // 2P-2 .. 2P-1: the second piece ends with the CR
  t += std::string(3 * p - 2 - t.size(), 'z');
  t += "\rafter";  // a lone CR ends the third piece
  t += std::string(4 * p - 3 - t.size(), 'w');
  t += "\x81\r\n";  // 4P-3 .. 4P-2, a pair (no character) that ends the fourth piece
  while (t.size() < 5 * p + 1000) t += mixed;
  return t;
}

struct Case {
  const char* what;
  std::string sjis;
};

std::vector<Case> cases() {
  return {
      {"empty", ""},
      {"one byte", "a"},
      {"one LF", "\n"},
      {"double-byte characters", "\x95\x5C\x8E\xA6\x83\x5C\x83\x74\x83\x67"},
      {"double-byte across a boundary", "a\x95\x5C" "b\x95\x5C\x95\x5C" "cd\x95\x5C"},
      {"control characters", "\x01\x1B[2J\x7F\ttab\x1F end\x80\x9F\xA0\xFD\xFE\xFF"},
      {"CR LF and lone CR", "one\r\ntwo\rthree\r\n\r\n\r\r\n\r"},
      {"lines ended by LF", "a\nb\n\n\nc"},
      {"ends in CR LF", "last line\r\n"},
      {"ends in a lone CR", "last\r"},
      {"a lead byte at the end", "abc\x95"},
      {"a lead byte before a line end", "\x81\r\nx\x81\ny"},
      {"half-width katakana", "\xB1\xB2\xB3\r\n\xDF"},
      {"longer than a piece", long_text()},
  };
}

class ShowMemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The texts one after another, each on its own blocks with its 1Ah.
    std::string memo(DBT_BLOCK, '\0');
    for (const Case& c : cases()) {
      blocks.push_back(static_cast<int64_t>(memo.size() / DBT_BLOCK));
      memo += c.sjis + "\x1A\x1A";
      memo.resize((memo.size() + DBT_BLOCK - 1) / DBT_BLOCK * DBT_BLOCK, '\0');
    }
    const uint32_t next = static_cast<uint32_t>(memo.size() / DBT_BLOCK);
    for (int i = 0; i < 4; ++i) memo[static_cast<size_t>(i)] = static_cast<char>(next >> (8 * i));
    write_file_bytes(dir.file("M.DBT"), memo);
    ASSERT_EQ(dbt_open_read(dir.file("M.DBT").c_str(), &m), DB_OK);
  }
  void TearDown() override { dbt_close_read(&m); }
  // What show_memo_lines writes of t, through a file: the output is
  // flushed as it gathers.
  std::string lines_of(MemoSpan* t, size_t piece) {
    const std::string path = dir.file("lines.out");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    OutBuffer out;
    out_begin(&out, fd, true);
    EXPECT_EQ(show_memo_lines(&m, t, &out, piece), DB_OK);
    EXPECT_TRUE(out_flush(&out));
    ::close(fd);
    return read_file_bytes(path);
  }
  // The span of text i, found by its end mark.
  void span_of(size_t i, MemoSpan* t) {
    t->offset = blocks[i] * DBT_BLOCK;
    ASSERT_EQ(dbt_read_find_mark(&m, t->offset, &t->end), DB_OK);
  }
  TempDir dir;
  DbReadMemo m;
  std::vector<int64_t> blocks;
};

TEST_F(ShowMemoTest, PiecesOfEverySizeGiveTheLinesOfTheTextHeldWhole) {
  const std::vector<Case> all = cases();
  for (size_t piece : {size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{7}, size_t{64}, MEMO_PIECE}) {
    for (size_t i = 0; i < all.size(); ++i) {
      SCOPED_TRACE(std::string(all[i].what) + ", pieces of " + std::to_string(piece));
      if (piece < 64 && all[i].sjis.size() > 10000) continue;  // below: a part of it
      MemoSpan t;
      t.judge = false;
      span_of(i, &t);
      ASSERT_EQ(static_cast<size_t>(t.end - t.offset), all[i].sjis.size());
      const std::string lines = lines_of(&t, piece);
      const std::string want = held_lines(all[i].sjis);
      EXPECT_TRUE(lines == want) << show(lines.substr(0, 300)) << "\nwanted\n" << show(want.substr(0, 300));

      std::string printed;
      ASSERT_EQ(memo_span_each(
                    &m, &t,
                    [&](const char* s, size_t n) {
                      printed.append(s, n);
                      return true;
                    },
                    piece),
                DB_OK);
      EXPECT_TRUE(printed == memo_to_utf8(all[i].sjis.data(), all[i].sjis.size())) << show(printed.substr(0, 300));
    }
  }
  // Small pieces through the long text's mixed lines: 3,000 bytes of it.
  const size_t last = all.size() - 1;
  MemoSpan t;
  span_of(last, &t);
  // It begins where a line of them begins, with a character.
  const size_t from = all[last].sjis.rfind("\x95\x5C\x8E\xA6", all[last].sjis.size() - 3000);
  ASSERT_GT(from, 4 * MEMO_PIECE);
  t.offset += static_cast<int64_t>(from);
  const std::string part = all[last].sjis.substr(from);
  for (size_t piece = 2; piece <= 9; ++piece) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    const std::string lines = lines_of(&t, piece);
    EXPECT_TRUE(lines == held_lines(part)) << show(lines.substr(0, 300));
  }
}

// The same texts through the programs, in pieces of the memo file's
// size: pelmo show's block and JSON object and pelmo memo's text are those
// that the text held whole gave.
class ShownTextTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0); }
  void put_text(int64_t n, const std::string& sjis, bool without_mark = false) {
    put_memo_text(dbf, n, sjis, without_mark);
  }
  // The JSON object of record n with that text, as made from the text held
  // whole.
  std::string held_json(int64_t n, const std::string& sjis) {
    const std::string table = read_file_bytes(dbf);
    const auto* stored = reinterpret_cast<const unsigned char*>(table.data() + flag_at(n));
    const auto row = std::make_unique<ExportRow>();
    export_fill_fields(row.get(), n, stored);
    export_set_memo(row.get(), sjis.data(), sjis.size());
    record_stamp_format(record_stamp(stored, sjis.data(), sjis.size()), row->stamp);
    std::string names[EXPORT_COLUMNS], keys[EXPORT_COLUMNS];
    export_column_names(reinterpret_cast<const unsigned char*>(table.data() + flag_at(1) + 1), names);
    jsonl_keys(names, keys);
    std::string out;
    jsonl_row(*row, keys, true, &out);
    return out;
  }
  TempDir dir;
  std::string dbf = dir.file("T.DBF"), dbt = dir.file("T.DBT");
};

TEST_F(ShownTextTest, ShowAndMemoPrintWhatTheTextHeldWholeGave) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    put_text(5, c.sjis);
    std::string out, err;
    ASSERT_EQ(run_program(dir.path, "pelmo show T.DBF 5", &out, &err), 0) << err;
    EXPECT_EQ(err, "");
    const std::string memo = c.sjis.empty() ? "  memo: (empty)\n\n" : "  memo:\n" + held_lines(c.sjis) + "\n";
    ASSERT_GE(out.size(), memo.size());
    EXPECT_TRUE(out.compare(out.size() - memo.size(), memo.size(), memo) == 0) << show(out.substr(0, 600));
    EXPECT_EQ(out.rfind("  memo:"), out.size() - memo.size()) << "the memo comes last, once";
    ASSERT_EQ(run_program(dir.path, "pelmo show T.DBF 5 --json", &out, &err), 0) << err;
    EXPECT_TRUE(out == held_json(5, c.sjis)) << show(out.substr(0, 600));
    ASSERT_EQ(run_program(dir.path, "pelmo memo T.DBF 5", &out, &err), 0) << err;
    EXPECT_TRUE(out == memo_to_utf8(c.sjis.data(), c.sjis.size())) << show(out.substr(0, 600));
  }
}

TEST_F(ShownTextTest, ATextWithoutItsEndMarkIsShownEmptyAndNotPrinted) {
  put_text(8, long_text(), true);
  std::string out, err;
  ASSERT_EQ(run_program(dir.path, "pelmo show T.DBF 7 8", &out, &err), 0) << err;
  const int64_t block = block_of(read_file_bytes(dbf), 8);
  EXPECT_EQ(err, "pelmo show: record 8: the memo text at block " + std::to_string(block) +
                     " has no end mark before the end of the file; its memo is shown empty\n");
  EXPECT_NE(out.find("  memo:\n    memo of record 7\n\nrecord 8\n"), std::string::npos) << out;
  EXPECT_TRUE(out.size() > 20 && out.compare(out.size() - 17, 17, "  memo: (empty)\n\n") == 0) << out;
  ASSERT_EQ(run_program(dir.path, "pelmo memo T.DBF 8", &out, &err), 1) << err;
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("record 8: its memo text has no end mark"), std::string::npos) << err;
}

TEST_F(ShownTextTest, ALongTextIsShownInMemoryFarBelowItsSize) {
  if (address_space_is_sanitized()) GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
  // 96 MiB of text under 32 MiB of address space: a program that held the
  // text once would not start to convert it.
  std::string text = long_text();
  const std::string line = "\x95\x5C\x8E\xA6\x83\x5C A:\\DOC\t\"\x88\xF8\x97\x70\"\r\n";
  text.reserve(size_t{96} << 20);
  while (text.size() < (size_t{96} << 20)) text += line;
  text += "last line";
  put_text(4, text);
  for (const char* command : {"pelmo show T.DBF 4", "pelmo show T.DBF --json", "pelmo memo T.DBF 4"}) {
    SCOPED_TRACE(command);
    std::string out, err;
    ASSERT_EQ(run_program_limited(dir.path, command, int64_t{32} << 20, &out, &err), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_GT(out.size(), text.size());
    EXPECT_NE(out.find("last line"), std::string::npos);
  }
}

}  // namespace
