// pelmo add: one record per file from its name, size and time, after the
// last record and nothing else changed; every file checked before anything
// is written; values and a memo text given for every new record.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>

#include "pelmo/record_edit_fixture.h"

namespace {

class AddTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("T.DBF"), dbt = dir.file("T.DBT");
  void SetUp() override {
    ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
    age_header(dbf);
    std::filesystem::create_directory(dir.file("files"));
  }
  int run(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    std::string o, e;
    return run_program(dir.path, "pelmo " + args, out ? out : &o, err ? err : &e);
  }
  // A file under files/ of that size (sparse) and modification time.
  std::string make(const std::string& name, int64_t size, time_t when = 1700000000) {
    const std::string path = dir.file("files/" + name);
    write_file_bytes(path, "");
    std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
    struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    return "'files/" + name + "'";
  }
  std::string field(const std::string& table, int64_t n, int f) {
    return table.substr(static_cast<size_t>(field_at(n, f)), static_cast<size_t>(LAYOUT_FIELD_AT[f].width));
  }
};

std::string padded(const std::string& s, size_t width) { return s + std::string(width - s.size(), ' '); }
// A size as pelmo add and pelmo-sample write it: right-aligned, as a number.
std::string aligned(const std::string& s) { return std::string(5 - s.size(), ' ') + s; }

// FILEDATE and FILETIME of a time in local time, as the sample databases write them.
void local_forms(time_t when, std::string* date, std::string* time_of_day) {
  struct tm t {};
  localtime_r(&when, &t);
  char d[40], h[40];
  std::snprintf(d, sizeof d, "%02d-%02d-%02d", t.tm_year % 100, t.tm_mon + 1, t.tm_mday);
  std::snprintf(h, sizeof h, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  *date = d;
  *time_of_day = h;
}

TEST_F(AddTest, EachFileGivesARecordOfItsNameSizeAndTimeAfterTheLast) {
  struct Case {
    std::string name;  // UTF-8
    int64_t size;
    std::string filename, filesize;  // as stored (Shift-JIS)
  } cases[] = {
      {"123456789012", 99999, "123456789012", "99999"}, {"b.bin", 100000, "b.bin", "98K"},
      {"c.bin", 1000000000, "c.bin", "954M"},           {"d.bin", 1264641, "d.bin", "1236K"},  // one byte past 1235K
      {"e.bin", 10485760001, "e.bin", "10G"},           {u8s(u8"議事録.TXT"), 0, "議事録.TXT", "0"},
      {u8s(u8"ﾃｽﾄ.DOC"), 1024, "ﾃｽﾄ.DOC", "1024"},
  };
  std::string args = "add T.DBF";
  for (const Case& c : cases) args += " " + make(c.name, c.size);
  const std::string table_before = read_file_bytes(dbf), memo_before = read_file_bytes(dbt);
  std::string out;
  ASSERT_EQ(run(args, &out), 0);
  EXPECT_EQ(out,
            "9\t123456789012\n10\tb.bin\n11\tc.bin\n12\td.bin\n13\te.bin\n" + u8s(u8"14\t議事録.TXT\n15\tﾃｽﾄ.DOC\n"));

  const std::string table = read_file_bytes(dbf);
  ASSERT_EQ(table.size(), table_before.size() + 7 * LAYOUT_RECORD_LENGTH);
  // The old records as they were: only the header's date and count, and the
  // old end mark (now the first new record's flag), differ.
  EXPECT_TRUE(
      differ_only_in(table_before, table.substr(0, table_before.size()), {{1, 8}, {flag_at(9), flag_at(9) + 1}}));
  EXPECT_EQ(table.substr(1, 3), today_bytes());
  EXPECT_EQ(le32_at(table, 4), 15u);
  EXPECT_EQ(table.back(), '\x1A');
  std::string date, time_of_day;
  local_forms(1700000000, &date, &time_of_day);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const int64_t n = 9 + static_cast<int64_t>(k);
    SCOPED_TRACE(cases[k].filename);
    EXPECT_EQ(table[flag_at(n)], ' ');
    EXPECT_EQ(field(table, n, 0), padded(cases[k].filename, 12));
    EXPECT_EQ(field(table, n, 1), aligned(cases[k].filesize));
    EXPECT_EQ(field(table, n, 2), date);
    EXPECT_EQ(field(table, n, 3), time_of_day);
    for (int f = 4; f < LAYOUT_SOURCELIST_FIELD; ++f) EXPECT_EQ(field(table, n, f), std::string(30, ' '));
    // Each its own empty text, at the blocks after the old last one.
    EXPECT_EQ(block_of(table, n), static_cast<int32_t>(le32_at(memo_before, 0)) + static_cast<int32_t>(k));
  }
  const std::string memo = read_file_bytes(dbt);
  EXPECT_EQ(memo.compare(512, memo_before.size() - 513, memo_before, 512, memo_before.size() - 513), 0);
  EXPECT_EQ(run("check T.DBF", &out), 0) << out;
  // Pelmaint's compacting copy keeps them (record 6, marked, is dropped).
  ASSERT_EQ(run("compact " + dbf + " " + dir.file("C.DBF")), 0);
  const std::string copy = read_file_bytes(dir.file("C.DBF"));
  EXPECT_EQ(le32_at(copy, 4), 14u);
  EXPECT_EQ(field(copy, 14, 0), padded("ﾃｽﾄ.DOC", 12));
  EXPECT_EQ(field(copy, 12, 1), aligned("10G"));
}

TEST_F(AddTest, ANameThatCannotBeFilenameOrAMissingFileRefusesEveryFile) {
  const std::string good = make("good.txt", 10), thirteen = make("1234567890123", 1),
                    long_japanese = make(u8s(u8"議事録メモ.TX"), 1), emoji = make(u8s(u8"😀.txt"), 1),
                    wave = make(u8s(u8"A〜B.TXT"), 1), minus = make(u8s(u8"A−1.TXT"), 1), ff = make("ABC\xFF.TXT", 1);
  std::filesystem::create_directory(dir.file("files/sub"));
  const FileState table = file_state(dbf), memo = file_state(dbt);
  std::string err;
  EXPECT_EQ(run("add T.DBF " + good + " " + thirteen + " " + long_japanese + " " + emoji + " " + wave + " " + minus +
                    " " + ff + " files/none files/sub",
                nullptr, &err),
            1);
  for (const std::string& says :
       {std::string(
            "files/1234567890123: its name needs 13 bytes, the field holds 12 (give one with --set FILENAME=NAME)"),
        u8s(u8"files/議事録メモ.TX: its name needs 13 bytes"),
        u8s(u8"files/😀.txt: its name U+1F600 (😀) has no Shift-JIS form"),
        // 〜 U+301C and − U+2212 come back as ～ U+FF5E and － U+FF0D.
        u8s(u8"files/A〜B.TXT: its name would be stored as \"A～B.TXT\", which is not the file's name"),
        u8s(u8"files/A−1.TXT: its name would be stored as \"A－1.TXT\""),
        std::string("files/ABC\xFF.TXT: its name is no UTF-8: byte 4 (FFh) begins no character or cuts one short"),
        std::string("files/none: no such file"), std::string("files/sub: a directory, not a file"),
        std::string("T.DBF: nothing was added")})
    EXPECT_NE(err.find(says), std::string::npos) << says << "\n" << err;
  EXPECT_EQ(err.find("good.txt"), std::string::npos) << err;
  EXPECT_TRUE(same_state(table, file_state(dbf)) && same_state(memo, file_state(dbt)));

  // A value that does not fit refuses the same way.
  EXPECT_EQ(run("add T.DBF " + good + " --set FIELD_A=" + std::string(31, 'x'), nullptr, &err), 1);
  EXPECT_NE(err.find("FIELD_A: needs 31 bytes, the field holds 30"), std::string::npos) << err;
  EXPECT_EQ(run("add T.DBF --set FIELD_A=x", nullptr, &err), 2);
  EXPECT_NE(err.find("no --set FILENAME=NAME"), std::string::npos) << err;
  EXPECT_TRUE(same_state(table, file_state(dbf)) && same_state(memo, file_state(dbt)));
}

TEST_F(AddTest, ValuesAndAMemoTextForEveryNewRecordAndARecordFromValuesAlone) {
  const std::string thirteen = make("1234567890123", 5);
  write_file_bytes(dir.file("memo.txt"), u8s(u8"共通のメモ\n二行目\n"));
  std::string out;
  ASSERT_EQ(run("add T.DBF " + thirteen + " " + make("x", 7) +
                    " --set FILENAME=SHORT.TXT --set FIELD_A=" + u8s(u8"分類") + " --memo-from memo.txt",
                &out),
            0);
  EXPECT_EQ(out, "9\tSHORT.TXT\n10\tSHORT.TXT\n");
  ASSERT_EQ(run("add T.DBF --set FILENAME=ONLY.TXT --set FILEDATE=93-01-02 --memo-from - <memo.txt", &out), 0);
  EXPECT_EQ(out, "11\tONLY.TXT\n");
  const std::string table = read_file_bytes(dbf);
  EXPECT_EQ(field(table, 9, 1), aligned("5"));
  EXPECT_EQ(field(table, 10, 1), aligned("7"));
  EXPECT_EQ(field(table, 10, 4), padded("分類", 30));
  EXPECT_EQ(field(table, 11, 1), std::string(5, ' ')) << "a record from values alone has no size";
  EXPECT_EQ(field(table, 11, 2), "93-01-02");
  for (int n : {9, 10, 11}) {
    EXPECT_EQ(run("memo T.DBF " + std::to_string(n), &out), 0);
    EXPECT_EQ(out, u8s(u8"共通のメモ\n二行目\n")) << n;
  }
  EXPECT_NE(block_of(table, 9), block_of(table, 10)) << "each record its own text";
  EXPECT_EQ(run("check T.DBF", &out), 0) << out;
}

// A FILESIZE given with --set stands right-aligned, as the file's own size
// does and as pelmo set stores one, whatever the spaces around it; with a
// PATH it takes the file's place.
TEST_F(AddTest, ASizeGivenStandsRightAlignedAsTheFilesOwnDoes) {
  struct Case {
    std::string value, stored;
  } cases[] = {
      {"534", "  534"}, {"12K", "  12K"}, {" 7 ", "    7"}, {"534  ", "  534"},
      {"99999", "99999"}, {"1,234", "1,234"}, {"", "     "},
  };
  int32_t n = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.value + "\"");
    ASSERT_EQ(run("add T.DBF --set FILENAME=V.TXT --set 'FILESIZE=" + c.value + "'"), 0);
    ASSERT_EQ(run("add T.DBF " + make("f", 3) + " --set 'FILESIZE=" + c.value + "'"), 0);
    const std::string table = read_file_bytes(dbf);
    EXPECT_EQ(field(table, n, 1), c.stored) << "from values alone";
    EXPECT_EQ(field(table, n + 1, 1), c.stored) << "with a PATH";
    n += 2;
  }
  std::string out;
  EXPECT_EQ(run("export T.DBF --format jsonl -o -", &out), 0);
  EXPECT_NE(out.find("\"FILENAME\":\"V.TXT\",\"FILESIZE\":534,"), std::string::npos)
      << "a number, as the export reads one";
}

}  // namespace
