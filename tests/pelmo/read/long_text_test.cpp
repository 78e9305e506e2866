// A memo text longer than the export holds converted at once comes out
// whole in every format, in the memory of a few pieces, and an import of
// the export gives back its very bytes; only a damaged text (one that runs
// into another text, or through a hole of a sparse memo file) is cut, with
// a warning.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "pelmo/pelmo_fixture.h"
#include "pelmo/read/export.h"
#include "support/file_bytes.h"

namespace {

std::string utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// A text of about `bytes` bytes of UTF-8 whose lines hold what a piece
// boundary may cut: double-byte characters (表 and ソ end in 5Ch), a quote
// and a comma, a tab, a lone CR; lines end in LF (stored as CR LF) and, now
// and then, in CR LF already.
std::string long_text(size_t bytes) {
  std::string t;
  t.reserve(bytes + 200);
  for (int line = 0; t.size() < bytes; ++line) {
    t += std::to_string(line) + utf8(u8": 表示ソフト A:\\DOC\\議事録.TXT, \"引用\"\tタブ");
    if (line % 7 == 0) t += "\r lone CR";
    t += line % 5 == 0 ? "\r\n" : "\n";
  }
  return t;
}

std::string le32(uint32_t v) {
  const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
  return std::string(b, 4);
}

// The text record n of the database names, as the memo file holds it
// (Shift-JIS, without its 1Ah).
std::string stored_text(const std::string& dbf, const std::string& dbt, int64_t n) {
  const std::string memo = read_file_bytes(dbt);
  const size_t at = static_cast<size_t>(block_of(read_file_bytes(dbf), n)) * DBT_BLOCK;
  return memo.substr(at, memo.find('\x1A', at) - at);
}

class LongTextTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0); }
  int pelmo(const std::string& args, std::string* err = nullptr, std::string* out = nullptr) {
    std::string o, e;
    const int status = run_program(dir.path, "pelmo " + args, out ? out : &o, &e);
    if (err) *err = e;
    return status;
  }
  TempDir dir;
  std::string dbf = dir.file("T.DBF"), dbt = dir.file("T.DBT");
};

TEST_F(LongTextTest, ATextOfManyMegabytesComesOutWholeAndAnImportGivesItBack) {
  // 24 MiB: an export that held it converted (seven bytes a byte) would
  // need more than the 64 MiB the CSV and JSON Lines exports run in.
  write_file_bytes(dir.file("long.txt"), long_text(size_t{24} << 20));
  std::string err;
  ASSERT_EQ(pelmo("memo T.DBF 4 --set long.txt", &err), 0) << err;
  // A text just past what is converted at once: a few pieces.
  write_file_bytes(dir.file("edge.txt"), long_text(static_cast<size_t>(EXPORT_MEMO_HELD) * 13 / 10));
  ASSERT_EQ(pelmo("memo T.DBF 7 --set edge.txt", &err), 0) << err;
  const std::string text4 = stored_text(dbf, dbt, 4), text7 = stored_text(dbf, dbt, 7);
  ASSERT_GT(text4.size(), size_t{16} << 20);
  ASSERT_GT(text7.size(), static_cast<size_t>(EXPORT_MEMO_HELD));
  for (const char* format : {"csv", "jsonl", "sqlite"}) {
    SCOPED_TRACE(format);
    const std::string out = std::string("out.") + format;
    const std::string args = std::string("pelmo export T.DBF --deleted --force --format ") + format + " -o " + out;
    std::string said;
    if (std::string(format) != "sqlite" && !address_space_is_sanitized()) {
      ASSERT_EQ(run_program_limited(dir.path, args, int64_t{64} << 20, nullptr, &said), 0) << said;
    } else {
      ASSERT_EQ(run_program(dir.path, args, nullptr, &said), 0) << said;
    }
    EXPECT_EQ(said, "") << "no text is cut, no warning";
    const std::string copy = dir.file(std::string("C") + format + ".DBF");
    ASSERT_EQ(pelmo("import " + copy + " " + out + " --new", &err), 0) << err;
    const std::string copy_memo = copy.substr(0, copy.size() - 1) + "T";
    EXPECT_TRUE(stored_text(copy, copy_memo, 4) == text4) << "record 4's text is not given back byte for byte";
    EXPECT_TRUE(stored_text(copy, copy_memo, 7) == text7) << "record 7's text is not given back byte for byte";
    EXPECT_EQ(stored_text(copy, copy_memo, 3), stored_text(dbf, dbt, 3));
  }
  // The spreadsheet-safe quote goes before a long text that begins a formula.
  write_file_bytes(dir.file("formula.txt"), "=1+2\n" + long_text(static_cast<size_t>(EXPORT_MEMO_HELD) * 2));
  ASSERT_EQ(pelmo("memo T.DBF 5 --set formula.txt", &err), 0) << err;
  ASSERT_EQ(pelmo("export T.DBF --format csv --spreadsheet-safe -o safe.csv", &err), 0) << err;
  EXPECT_NE(read_file_bytes(dir.file("safe.csv")).find(",\"'=1+2\n0: "), std::string::npos);
}

TEST_F(LongTextTest, ADamagedTextIsCutWithAWarningAndAHoleIsNeverReadAsText) {
  // Record 8's text, the last, loses its end mark and runs into a text
  // that record 5 is pointed at, 3 MiB further on.
  std::string memo = read_file_bytes(dbt);
  const size_t eight = static_cast<size_t>(block_of(read_file_bytes(dbf), 8)) * DBT_BLOCK;
  memo.resize(eight);
  memo += std::string(3u << 20, 'z');
  const int64_t far = static_cast<int64_t>(memo.size()) / DBT_BLOCK;
  memo += "later text\x1A\x1A";
  write_file_bytes(dbt, memo);
  const std::string number = std::to_string(far);
  patch(dbf, field_at(5, LAYOUT_SOURCELIST_FIELD), std::string(10 - number.size(), ' ') + number);
  patch(dbt, 0, le32(static_cast<uint32_t>(far + 1)));
  std::string err, out;
  ASSERT_EQ(pelmo("export T.DBF --format jsonl -o -", &err, &out), 0) << err;
  EXPECT_NE(
      err.find("record 8: the memo text at block " + std::to_string(eight / DBT_BLOCK) +
               " has no end mark in its first " + std::to_string(EXPORT_MEMO_CUT) + " bytes (the memo text at block " +
               std::to_string(far) + " begins after them); its memo is exported up to there"),
      std::string::npos)
      << err;
  EXPECT_NE(out.find("\"memo\":\"" + std::string(static_cast<size_t>(EXPORT_MEMO_CUT), 'z') + "\"}"),
            std::string::npos);
  EXPECT_NE(out.find("\"memo\":\"later text\"}"), std::string::npos);

  // A text whose end mark lies past a hole of a terabyte of a sparse file:
  // the hole is no text; a few bytes of data, then the hole, then the mark.
  memo = read_file_bytes(dbt).substr(0, eight);
  memo += "before the hole";
  memo.replace(0, 4, le32(0x7FFFFFFF));
  write_file_bytes(dbt, memo);
  const int64_t mark_at = int64_t{1} << 40;
  {
    std::fstream f(dbt, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(mark_at);
    f.write("\x1A", 1);
  }
  patch(dbf, field_at(5, LAYOUT_SOURCELIST_FIELD), "         3");  // record 5 names another text again
  ASSERT_EQ(pelmo("export T.DBF --format csv -o hole.csv", &err), 0) << err;
  EXPECT_NE(err.find("record 8: the memo text at block " + std::to_string(eight / DBT_BLOCK) +
                     " runs through a hole of the memo file (a stretch without data) before its end mark, and is cut "
                     "after " +
                     std::to_string(EXPORT_MEMO_CUT) + " bytes"),
            std::string::npos)
      << err;
  EXPECT_LT(read_file_bytes(dir.file("hole.csv")).size(), static_cast<size_t>(EXPORT_MEMO_CUT) * 2);
}

}  // namespace
