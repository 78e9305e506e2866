// pelmo show: the block of one record, the JSON objects against the export's
// JSON Lines, the records chosen, and the record numbers refused.
#include <gtest/gtest.h>

#include "pelmo/pelmo_fixture.h"

namespace {

// Literals without the prefix are compiled to Shift-JIS here while pelmo prints UTF-8, so expected
// output with Japanese text goes through a u8 literal and this cast.
std::string u8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

class ShowTest : public ::testing::Test {
 protected:
  // Item 0 of the records becomes record 3 of the table, and its field 5 is the column （Ｂ）, the
  // one after the renamed caption.
  void SetUp() override {
    SampleDb db = small_db();
    db.captions[0] = "分類";  // compiled to Shift-JIS
    db.records[0].fields[5] = "表計算";
    ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
  }
  TempDir dir;
  // Built from dir, so it must stay declared after it: members are initialized in the order of
  // their declaration.
  std::string dbf = dir.file("S.DBF");
};

TEST_F(ShowTest, RecordIsOneBlockWithItsFieldsAndMemoLines) {
  std::string out, err;
  // Record 6 is marked deleted and still shown, because it is named; its heading says so. Labels
  // are padded to ten columns: FILENAME takes 8 and two spaces, 分類 takes 4 and six, （Ｂ） takes 6
  // and four. An empty field keeps that padding, so its line ends in spaces.
  ASSERT_EQ(run_program(dir.path, "pelmo show S.DBF 3 6", &out, &err), 0) << err;
  // Labels line up by the columns they take: 分類 takes four.
  EXPECT_EQ(out, u8(u8"record 3\n"
                    u8"  FILENAME  A.TXT\n"
                    u8"  FILESIZE  100\n"
                    u8"  FILEDATE  26-12-20\n"
                    u8"  FILETIME  11:30:00\n"
                    u8"  分類      free text 0\n"
                    u8"  （Ｂ）    表計算\n"
                    u8"  （Ｃ）    \n"
                    u8"  （Ｄ）    \n"
                    u8"  （Ｅ）    \n"
                    u8"  memo:\n"
                    u8"    memo of record 3\n"
                    u8"\n"
                    u8"record 6 (marked deleted)\n"
                    u8"  FILENAME  D.TXT\n"
                    u8"  FILESIZE  400\n"
                    u8"  FILEDATE  26-12-20\n"
                    u8"  FILETIME  11:30:00\n"
                    u8"  分類      free text 3\n"
                    u8"  （Ｂ）    \n"
                    u8"  （Ｃ）    \n"
                    u8"  （Ｄ）    \n"
                    u8"  （Ｅ）    \n"
                    u8"  memo:\n"
                    u8"    memo of record 6\n"
                    u8"\n"));
  EXPECT_EQ(err, "");
}

TEST_F(ShowTest, JsonIsTheExportObjectWithTheRecordNumber) {
  std::string shown, exported, err;
  ASSERT_EQ(run_program(dir.path, "pelmo show S.DBF --json", &shown, &err), 0) << err;
  ASSERT_EQ(run_program(dir.path, "pelmo export S.DBF --format jsonl -o -", &exported, &err), 0) << err;
  // Each exported object, with "record":N put first.
  std::string want;
  // File records begin at 3, so the five exported objects are numbered 3, 4, 5, 7 and 8.
  int64_t n = 3;
  for (size_t at = 0; at < exported.size();) {
    const size_t end = exported.find('\n', at);
    if (n == 6) ++n;  // marked deleted: in neither
    std::string line = exported.substr(at, end - at);
    // Offset 1 is just behind the opening brace. An object that already begins with its record
    // number is left as it is.
    if (line.rfind("{\"record\":", 0) != 0) line.insert(1, "\"record\":" + std::to_string(n) + ",");
    want += line + "\n";
    at = end + 1;
    ++n;
  }
  EXPECT_EQ(shown, want);
  EXPECT_NE(shown.find(u8(u8"\"（Ｂ）\":\"表計算\"")), std::string::npos) << shown;
  // The line break inside the memo stands in the JSON as a backslash and an n, hence the doubled
  // backslash.
  EXPECT_NE(shown.find("\"memo\":\"" + std::string(700, 'm') + "\\nend\""), std::string::npos);
  ASSERT_EQ(run_program(dir.path, "pelmo show S.DBF --json --deleted", &shown, &err), 0) << err;
  EXPECT_NE(unstamped(shown).find("{\"record\":6,\"deleted\":true,"), std::string::npos) << shown;
}

// Status 1 is for a well-formed number that names no file record, 2 for arguments that cannot be
// read or a table that cannot be opened.
TEST_F(ShowTest, RecordsOutsideTheFileRecordsAreRefusedWithTheCount) {
  const struct {
    const char* args;
    int status;
    const char* err;
  } cases[] = {
      {"S.DBF 3 9", 1, "record 9 is no file record: the table holds 8 records, and its file records are 3 to 8"},
      {"S.DBF 2", 1, "record 2 is no file record"},
      {"S.DBF 0", 1, "record 0 is no file record"},
      {"S.DBF x3", 2, "not a record number: x3"},
      {"S.DBF -3", 2, "unknown option: -3"},
      {"S.DBF --frob", 2, "unknown option: --frob"},
      {"", 2, "no database named"},
      {"NONE.DBF", 2, "NONE.DBF: cannot be read"},
  };
  for (const auto& c : cases) {
    std::string out, err;
    EXPECT_EQ(run_program(dir.path, std::string("pelmo show ") + c.args, &out, &err), c.status) << c.args;
    // Holds for "3 9" too: record 3 exists, but nothing of it is printed once 9 is refused.
    EXPECT_EQ(out, "") << c.args;
    EXPECT_NE(err.find(c.err), std::string::npos) << c.args << ": " << err;
  }
  // A table without file records says so, not "3 to 2".
  std::string said, why;
  ASSERT_EQ(run_program(dir.path, "pelmo new E.DBF", &said, &why), 0) << why;
  EXPECT_EQ(run_program(dir.path, "pelmo show E.DBF 3", &said, &why), 1);
  EXPECT_EQ(why,
            "pelmo show: record 3 is no file record: the table holds 2 records, and none of them is a file record\n");
  // Named records come in the order given, once each time they are named.
  std::string out;
  ASSERT_EQ(run_program(dir.path, "pelmo show S.DBF 8 4 8 --json", &out), 0);
  EXPECT_EQ(out.substr(0, 12), "{\"record\":8,");
  EXPECT_NE(out.find("\n{\"record\":4,"), std::string::npos);
  // The search starts where record 4 was found, so only an 8 after it counts; the first 8 opens
  // the output and has no line break before it.
  EXPECT_NE(out.find("\n{\"record\":8,", out.find("\n{\"record\":4,")), std::string::npos);
}

}  // namespace
