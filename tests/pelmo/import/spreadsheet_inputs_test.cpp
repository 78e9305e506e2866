// What people hand pelmo import: the deletion mark in the spellings that
// pandas, spreadsheets and SQL give it; a Shift-JIS CSV (what LibreOffice
// on a Japanese desktop saves), a semicolon or tab CSV, a JSON array and
// pretty-printed JSON, each read or refused with what to give instead.
#include <gtest/gtest.h>

#include <string>

#include "pelmo/pelmo_fixture.h"
#include "support/file_bytes.h"

namespace {

class SpreadsheetInputsTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("T.DBF");
  void SetUp() override { ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0); }
  int pelmo(const std::string& args, std::string* out, std::string* err) {
    return run_program(dir.path, "pelmo " + args, out, err);
  }
};

TEST_F(SpreadsheetInputsTest, TheDeletionMarkInEverySpellingOfTrueAndFalse) {
  const struct {
    const char* file;
    std::string rows;
  } inputs[] = {
      {"marks.csv", "deleted,FILENAME\n*,M1\nTrue,M2\nTRUE,M3\n1,M4\n,A1\nFalse,A2\nfalse,A3\n0,A4\n"},
      {"marks.jsonl",
       "{\"deleted\":true,\"FILENAME\":\"M1\"}\n{\"deleted\":\"True\",\"FILENAME\":\"M2\"}\n"
       "{\"deleted\":\"*\",\"FILENAME\":\"M3\"}\n{\"deleted\":1,\"FILENAME\":\"M4\"}\n"
       "{\"deleted\":false,\"FILENAME\":\"A1\"}\n{\"deleted\":null,\"FILENAME\":\"A2\"}\n"
       "{\"deleted\":\"FALSE\",\"FILENAME\":\"A3\"}\n{\"deleted\":0,\"FILENAME\":\"A4\"}\n"},
  };
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.file);
    ASSERT_EQ(sample_build(dbf.c_str(), SampleDb{}), 0);
    write_file_bytes(dir.file(in.file), in.rows);
    std::string out, err;
    ASSERT_EQ(pelmo(std::string("import T.DBF ") + in.file, &out, &err), 0) << err;
    const std::string table = read_file_bytes(dbf);
    for (int n = 3; n <= 10; ++n)
      EXPECT_EQ(table[static_cast<size_t>(flag_at(n))], n <= 6 ? '*' : ' ') << "record " << n;
  }
  write_file_bytes(dir.file("bad.csv"), "deleted,FILENAME\nyes,X\n2,Y\n");
  std::string out, err;
  EXPECT_EQ(pelmo("import T.DBF bad.csv", &out, &err), 1);
  EXPECT_NE(
      err.find("row 1, deleted: expected * (deleted) or nothing, true or false (any case), or 1 or 0, found \"yes\""),
      std::string::npos)
      << err;
  EXPECT_NE(err.find("row 2, deleted: expected"), std::string::npos) << err;
}

// Plain literals are compiled to Shift-JIS: this CSV is what a Japanese
// desktop saves.
TEST_F(SpreadsheetInputsTest, AShiftJisCsvIsReadWithItsEncodingAndRecognisedWithout) {
  write_file_bytes(dir.file("sjis.csv"), "FILENAME,FIELD_A,memo\r\n表.TXT,議事録,一行目\r\n");
  const FileState table = file_state(dbf);
  std::string out, err;
  EXPECT_EQ(pelmo("import T.DBF sjis.csv", &out, &err), 1);
  EXPECT_EQ(err, "pelmo import: sjis.csv: the file is not UTF-8; it reads as Shift-JIS: give --encoding cp932\n");
  EXPECT_TRUE(same_state(file_state(dbf), table));
  ASSERT_EQ(pelmo("import T.DBF sjis.csv --encoding cp932", &out, &err), 0) << err;
  const std::string now = read_file_bytes(dbf);
  EXPECT_EQ(now.substr(static_cast<size_t>(field_at(9, 0)), 12), "表.TXT      ");
  EXPECT_EQ(now.substr(static_cast<size_t>(field_at(9, 4)), 6), "議事録");
  // A byte no Shift-JIS character has is refused with its place.
  write_file_bytes(dir.file("bad.csv"),
                   "FILENAME\r\nA\xA0"
                   "B\r\n");
  EXPECT_EQ(pelmo("import T.DBF bad.csv --encoding cp932", &out, &err), 1);
  EXPECT_NE(err.find("byte 12 (A0h) is no Shift-JIS character"), std::string::npos) << err;
}

TEST_F(SpreadsheetInputsTest, SemicolonAndTabCsvWithTheirDelimiterAndAHintWithout) {
  const struct {
    const char* file;
    std::string bytes;
    const char* option;
    const char* hint;
  } cases[] = {
      {"semi.csv", "FILENAME;FIELD_A\nS.TXT;a,b\n", "--delimiter ';'",
       "holds no comma but semicolons: give --delimiter ';'"},
      {"tab.csv", "FILENAME\tFIELD_A\nS.TXT\t\"a;b\"\n", "--delimiter tab",
       "holds no comma but tabs: give --delimiter tab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
    write_file_bytes(dir.file(c.file), c.bytes);
    std::string out, err;
    EXPECT_EQ(pelmo(std::string("import T.DBF ") + c.file, &out, &err), 1);
    EXPECT_NE(err.find(c.hint), std::string::npos) << err;
    ASSERT_EQ(pelmo(std::string("import T.DBF ") + c.file + " " + c.option, &out, &err), 0) << err;
    const std::string now = read_file_bytes(dbf);
    EXPECT_EQ(now.substr(static_cast<size_t>(field_at(9, 0)), 12), "S.TXT       ");
    EXPECT_EQ(now.substr(static_cast<size_t>(field_at(9, 4)), 3), c.file[0] == 's' ? "a,b" : "a;b");
  }
}

TEST_F(SpreadsheetInputsTest, AJsonArrayOrPrettyPrintedJsonIsRefusedWithHowToGetOneObjectALine) {
  const struct {
    const char* file;
    const char* bytes;
    const char* says;
  } cases[] = {
      {"array.json", "[{\"FILENAME\":\"A\"},{\"FILENAME\":\"B\"}]\n",
       "it holds a JSON array; the import reads one object per line (jq -c '.[]' gives them)"},
      {"pretty.json", "{\n  \"FILENAME\": \"A\"\n}\n",
       "it holds pretty-printed JSON; the import reads one object per line (jq -c . gives them)"},
  };
  const FileState table = file_state(dbf);
  for (const auto& c : cases) {
    write_file_bytes(dir.file(c.file), c.bytes);
    std::string out, err;
    EXPECT_EQ(pelmo(std::string("import T.DBF ") + c.file, &out, &err), 1) << c.file;
    EXPECT_EQ(err, std::string("pelmo import: ") + c.file + ": " + c.says + "\n");
    EXPECT_TRUE(same_state(file_state(dbf), table));
  }
}

}  // namespace
