// pelmo import --replace never erases what its input does not speak of: an
// input without rows, or without a column that holds data in the table, is
// refused with what would go, and both files stay as they were (bytes and
// times); --drop-missing lets it go on purpose; the dry run counts what goes
// and what comes.
#include <gtest/gtest.h>

#include <string>

#include "pelmo/pelmo_fixture.h"
#include "support/file_bytes.h"

namespace {

class ReplaceRefusalTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("T.DBF"), dbt = dir.file("T.DBT");

  int pelmo(const std::string& args, std::string* out, std::string* err) {
    return run_program(dir.path, "pelmo " + args, out, err);
  }
};

// The commands of a new user that erased a catalogue: an empty file (what a
// failed `jq ... > edited.jsonl` leaves), a CSV of its header row alone, and
// the export without its memo column.
TEST_F(ReplaceRefusalTest, AnInputWithoutRowsOrWithoutTheMemoColumnIsRefusedAndChangesNothing) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  std::string out, err;
  ASSERT_EQ(pelmo("export T.DBF --no-memo --deleted -o n.csv", &out, &err), 0) << err;
  ASSERT_EQ(pelmo("export T.DBF --deleted -o full.csv", &out, &err), 0) << err;
  const std::string full = read_file_bytes(dir.file("full.csv"));
  write_file_bytes(dir.file("header.csv"), full.substr(0, full.find("\r\n") + 2));
  write_file_bytes(dir.file("empty.jsonl"), "");
  const FileState table = file_state(dbf), memo = file_state(dbt);
  const std::string no_rows = "pelmo import: T.DBF: the input holds no rows; --replace would remove all 6 file records "
                              "(pelmo clear empties a table)\n";
  const std::string nothing = "pelmo import: T.DBF: nothing imported: give the input those columns, or --drop-missing to "
                              "lose what they hold\n";
  const struct {
    const char* input;
    std::string message;
  } cases[] = {
      {"empty.jsonl", no_rows},
      {"header.csv", no_rows},
      // Six texts of 18 to 705 bytes: 18 * 5 + 705 = 795.
      {"n.csv", "pelmo import: T.DBF: the input has no memo column: --replace would erase 6 memo texts (795 bytes)\n" + nothing},
  };
  for (const auto& c : cases) {
    for (const char* dry : {"", " --dry-run"}) {
      SCOPED_TRACE(std::string(c.input) + dry);
      EXPECT_EQ(pelmo(std::string("import T.DBF ") + c.input + " --replace" + dry, &out, &err), 1);
      EXPECT_EQ(err, c.message);
      EXPECT_EQ(out, "");
      EXPECT_TRUE(same_state(file_state(dbf), table));
      EXPECT_TRUE(same_state(file_state(dbt), memo));
    }
  }
  // No rows for a table without file records loses nothing.
  ASSERT_EQ(pelmo("clear T.DBF", &out, &err), 0) << err;
  EXPECT_EQ(pelmo("import T.DBF empty.jsonl --replace", &out, &err), 0) << err;
}

TEST_F(ReplaceRefusalTest, EachMissingColumnThatHoldsDataIsNamedWithWhatWouldGo) {
  SampleDb db = small_db();
  db.captions[1] = "作者";
  db.records[0].fields[5] = "山田";  // one record's FIELD_B, under its caption
  db.records[2].flag = '*';          // two marked records
  ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
  // FILENAME, FIELD_A and the memo are given; FIELD_C .. FIELD_E hold
  // nothing, so their absence loses nothing.
  write_file_bytes(dir.file("some.csv"), "FILENAME,FIELD_A,memo\nA.TXT,a,m\nB.TXT,b,\n");
  const FileState table = file_state(dbf), memo = file_state(dbt);
  std::string out, err;
  EXPECT_EQ(pelmo("import T.DBF some.csv --replace", &out, &err), 1);
  EXPECT_EQ(err, "pelmo import: T.DBF: the input has no deleted column: --replace would take the deletion mark off 2 records\n"
                 "pelmo import: T.DBF: the input has no FILESIZE column: --replace would blank FILESIZE in 6 records\n"
                 "pelmo import: T.DBF: the input has no FILEDATE column: --replace would blank FILEDATE in 6 records\n"
                 "pelmo import: T.DBF: the input has no FILETIME column: --replace would blank FILETIME in 6 records\n"
                 "pelmo import: T.DBF: the input has no \xE4\xBD\x9C\xE8\x80\x85 column: --replace would blank "
                 "\xE4\xBD\x9C\xE8\x80\x85 in 1 record\n"
                 "pelmo import: T.DBF: nothing imported: give the input those columns, or --drop-missing to lose what they "
                 "hold\n");
  EXPECT_TRUE(same_state(file_state(dbf), table));
  EXPECT_TRUE(same_state(file_state(dbt), memo));
  // JSON Lines meets its columns row by row: a key on any row counts.
  write_file_bytes(dir.file("rows.jsonl"), "{\"FILENAME\":\"A.TXT\",\"deleted\":false}\n{\"memo\":\"m\",\"FILESIZE\":1,"
                                           "\"FILEDATE\":null,\"FILETIME\":null,\"FIELD_A\":null,\"FIELD_B\":null}\n");
  EXPECT_EQ(pelmo("import T.DBF rows.jsonl --replace --dry-run", &out, &err), 0) << err;
  EXPECT_EQ(err, "");
  // The dry run counts what goes and what comes; --drop-missing lets it go.
  EXPECT_EQ(pelmo("import T.DBF some.csv --replace --drop-missing --dry-run", &out, &err), 0) << err;
  EXPECT_EQ(out, "T.DBF: would replace 6 file records (2 marked deleted, 6 memo texts, 795 bytes) by 2 records (0 marked "
                 "deleted, 1 memo text, 1 byte); the table would hold 4 records\n");
  EXPECT_TRUE(same_state(file_state(dbf), table));
  EXPECT_TRUE(same_state(file_state(dbt), memo));
  ASSERT_EQ(pelmo("import T.DBF some.csv --replace --drop-missing", &out, &err), 0) << err;
  ASSERT_EQ(pelmo("export T.DBF --deleted --format csv -o -", &out, &err), 0) << err;
  const std::string tail = unstamped(out.substr(out.find("\r\n") + 2));
  EXPECT_EQ(tail, "3,,A.TXT,,,,a,,,,,m\r\n4,,B.TXT,,,,b,,,,,\r\n");
  // --drop-missing belongs to --replace.
  EXPECT_EQ(pelmo("import T.DBF some.csv --drop-missing", &out, &err), 2);
  EXPECT_NE(err.find("--drop-missing goes with --replace"), std::string::npos) << err;
}

}  // namespace
