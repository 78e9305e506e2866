// A value typed or imported with a character that Shift-JIS holds only as
// another (〜 U+301C as ～ U+FF5E, − U+2212 as － U+FF0D) is stored so, and
// the command says so on standard error: set and add --set per value, memo
// --set and add --memo-from per text, import in its summary with the count
// of such values (an update counts only the values it changes).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pelmo/record_edit_fixture.h"
#include "support/file_bytes.h"
#include "support/show_bytes.h"

namespace {

const std::string WAVE = u8s(u8"〜"), MINUS = u8s(u8"−");
const char WAVE_WORDS[] =
    "\xE3\x80\x9C (U+301C) is stored as \xEF\xBD\x9E (U+FF5E), the character Shift-JIS has for it";

class StoredAsAnotherTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("T.DBF");
  void SetUp() override { ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0); }
  int run(const std::string& args, std::string* err, std::string* out = nullptr) {
    std::string o;
    return run_program(dir.path, "pelmo " + args, out ? out : &o, err);
  }
  std::string field(int64_t n, int f, size_t width) {
    return read_file_bytes(dbf).substr(static_cast<size_t>(field_at(n, f)), width);
  }
};

TEST_F(StoredAsAnotherTest, TheRecordCommandsSayEachValueStoredSo) {
  std::string err;
  ASSERT_EQ(run("set T.DBF 3 FIELD_A=A" + WAVE + "B FIELD_B=" + MINUS + "1" + MINUS + "2 FIELD_C=" + u8s(u8"～"), &err),
            0);
  EXPECT_EQ(err, "pelmo set: T.DBF: FIELD_A: " + std::string(WAVE_WORDS) +
                     "\npelmo set: T.DBF: FIELD_B: \xE2\x88\x92 (U+2212) is stored as \xEF\xBC\x8D (U+FF0D), the "
                     "character Shift-JIS has for it; 2 characters are stored so\n");
  EXPECT_EQ(show(field(3, 4, 4)), show("A\x81\x60"
                                       "B"));
  EXPECT_EQ(show(field(3, 5, 6)), show("\x81\x7C"
                                       "1\x81\x7C"
                                       "2"));
  ASSERT_EQ(run("set T.DBF 3 FIELD_C=plain", &err), 0);
  EXPECT_EQ(err, "");

  write_file_bytes(dir.file("wave.txt"), "line " + WAVE + "\n");
  ASSERT_EQ(run("memo T.DBF 4 --set wave.txt", &err), 0);
  EXPECT_EQ(err, "pelmo memo: T.DBF: record 4, memo: " + std::string(WAVE_WORDS) + "\n");
  ASSERT_EQ(run("add T.DBF --set FILENAME=N.TXT --set FIELD_D=" + WAVE + " --memo-from wave.txt", &err), 0);
  EXPECT_EQ(err, "pelmo add: T.DBF: FIELD_D: " + std::string(WAVE_WORDS) +
                     "\npelmo add: T.DBF: memo: " + std::string(WAVE_WORDS) + "\n");
  // Refused, nothing is said of it.
  EXPECT_EQ(run("set T.DBF 3 FIELD_A=" + WAVE + " FIELD_B=" + std::string(31, 'x'), &err), 1);
  EXPECT_EQ(err.find("stored as"), std::string::npos) << err;
}

TEST_F(StoredAsAnotherTest, AnImportCountsTheValuesStoredSo) {
  write_file_bytes(dir.file("rows.csv"),
                   "FILENAME,FIELD_A,FIELD_B,memo\n"
                   "A.TXT," +
                       WAVE + "," + MINUS + "," + WAVE + WAVE +
                       "\n"
                       "B.TXT,plain,,text\n"
                       "C.TXT," +
                       WAVE + ",,\n");
  std::string err, out;
  ASSERT_EQ(run("import T.DBF rows.csv --dry-run", &err), 0);
  const std::string counted = "4 values hold a character that Shift-JIS holds only as another, and they ";
  const std::string seen =
      " stored so: \xE3\x80\x9C (U+301C) as \xEF\xBD\x9E (U+FF5E), \xE2\x88\x92 (U+2212) as "
      "\xEF\xBC\x8D (U+FF0D)\n";
  EXPECT_EQ(err, "pelmo import: T.DBF: " + counted + "would be" + seen);
  ASSERT_EQ(run("import T.DBF rows.csv", &err, &out), 0);
  EXPECT_EQ(err, "pelmo import: T.DBF: " + counted + "are" + seen);
  EXPECT_EQ(out.find("stored so"), std::string::npos) << "the summary on standard output stays as it was";
  EXPECT_EQ(show(field(9, 4, 2)), show("\x81\x60"));

  // An update counts what it changes: record 9's FIELD_A given back as
  // exported (～) is no change; record 11's FIELD_B gets a minus sign.
  ASSERT_EQ(run("export T.DBF --format csv -o export.csv", &err), 0) << err;
  write_file_bytes(dir.file("edit.py"),
                   "import csv\n"
                   "rows = list(csv.reader(open('export.csv', encoding='utf-8', newline='')))\n"
                   "for r in rows[1:]:\n"
                   "    if r[0] == '11': r[8] = 'x" +
                       MINUS +
                       "y'\n"
                       "csv.writer(open('edited.csv', 'w', encoding='utf-8', newline='')).writerows(rows)\n");
  ASSERT_EQ(std::system(("cd '" + dir.path + "' && /usr/bin/python3 edit.py").c_str()), 0);
  ASSERT_EQ(run("import T.DBF edited.csv --update", &err), 0) << err;
  EXPECT_EQ(err,
            "pelmo import: T.DBF: 1 value holds a character that Shift-JIS holds only as another, and it is "
            "stored so: \xE2\x88\x92 (U+2212) as \xEF\xBC\x8D (U+FF0D)\n");
  ASSERT_EQ(run("import T.DBF export.csv --replace", &err), 0) << err;
  EXPECT_EQ(err, "") << "values given back as exported are no change";
}

}  // namespace
