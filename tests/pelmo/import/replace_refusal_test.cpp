// pelmo import --replace never erases what its input does not speak of: an
// input without rows, or without a column that holds data in the table, is
// refused with what would go, and both files stay as they were (bytes and
// times); --drop-missing lets it go on purpose; the dry run counts what goes
// and what comes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <utility>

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
  // jq's filter from the export a.jsonl (or from) to the file to; true when it ran.
  bool jq(const std::string& filter, const std::string& to, const std::string& from = "a.jsonl") {
    const std::string command = "cd '" + dir.path + "' && jq -c '" + filter + "' " + from + " > " + to;
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
  const std::string no_rows =
      "pelmo import: T.DBF: the input holds no rows; --replace would remove all 6 file records "
      "(pelmo clear empties a table)\n";
  const std::string nothing =
      "pelmo import: T.DBF: nothing imported: give the input those columns, or --drop-missing to "
      "lose what they hold\n";
  const struct {
    const char* input;
    std::string message;
  } cases[] = {
      {"empty.jsonl", no_rows},
      {"header.csv", no_rows},
      // Six texts of 18 to 705 bytes: 18 * 5 + 705 = 795.
      {"n.csv",
       "pelmo import: T.DBF: the input has no memo column: --replace would erase 6 memo texts (795 bytes)\n" + nothing},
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
  EXPECT_EQ(
      err,
      "pelmo import: T.DBF: the input has no deleted column: --replace would take the deletion mark off 2 records\n"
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
  write_file_bytes(dir.file("rows.jsonl"),
                   "{\"FILENAME\":\"A.TXT\",\"deleted\":false}\n{\"memo\":\"m\",\"FILESIZE\":1,"
                   "\"FILEDATE\":null,\"FILETIME\":null,\"FIELD_A\":null,\"FIELD_B\":null}\n");
  EXPECT_EQ(pelmo("import T.DBF rows.jsonl --replace --dry-run", &out, &err), 0) << err;
  EXPECT_EQ(err, "");
  // The dry run counts what goes and what comes; --drop-missing lets it go.
  EXPECT_EQ(pelmo("import T.DBF some.csv --replace --drop-missing --dry-run", &out, &err), 0) << err;
  EXPECT_EQ(out,
            "T.DBF: would replace 6 file records (2 marked deleted, 6 memo texts, 795 bytes) by 2 records (0 marked "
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

// JSON Lines meets its keys row by row: a row that names its record and
// lacks a key would blank what the record holds there, though other rows
// give that key.  Each such key is named with the rows and what would go,
// and nothing is written; a key given as null blanks on purpose, a row that
// names no record loses nothing of one, and --drop-missing lets it go.
TEST_F(ReplaceRefusalTest, RowsThatNameARecordAndLackAKeyItHoldsAreRefused) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  std::string out, err;
  ASSERT_EQ(pelmo("export T.DBF --deleted -o a.jsonl", &out, &err), 0) << err;
  // Record 6 is the marked one; record 4's text is 705 bytes, the others 18.
  const struct {
    const char* jq;
    std::string says;
  } cases[] = {
      {"if .record == 3 then . else del(.memo) end",
       "pelmo import: T.DBF: 5 rows that name a record have no memo key (the first row 2): --replace would erase 5 "
       "memo "
       "texts (777 bytes)\n"},
      {"if .record == 6 then del(.deleted) elif .record == 5 then del(.FILESIZE, "
       ".\"\xEF\xBC\x88\xEF\xBC\xA1\xEF\xBC\x89\") "
       "else . end",
       "pelmo import: T.DBF: row 4 names a record but has no deleted key: --replace would take the deletion mark off 1 "
       "record\n"
       "pelmo import: T.DBF: row 3 names a record but has no FILESIZE key: --replace would blank FILESIZE in 1 record\n"
       "pelmo import: T.DBF: row 3 names a record but has no \xEF\xBC\x88\xEF\xBC\xA1\xEF\xBC\x89 key: --replace "
       "would blank \xEF\xBC\x88\xEF\xBC\xA1\xEF\xBC\x89 in 1 record\n"},
  };
  const FileState table = file_state(dbf), memo = file_state(dbt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jq);
    ASSERT_TRUE(jq(c.jq, "edited.jsonl"));
    for (const char* dry : {"", " --dry-run"}) {
      EXPECT_EQ(pelmo(std::string("import T.DBF edited.jsonl --replace") + dry, &out, &err), 1);
      EXPECT_EQ(err, c.says +
                         "pelmo import: T.DBF: nothing imported: give those rows those keys (--update changes only "
                         "the values a row gives), or --drop-missing to lose what they hold\n");
      EXPECT_EQ(out, "");
      EXPECT_TRUE(same_state(file_state(dbf), table));
      EXPECT_TRUE(same_state(file_state(dbt), memo));
    }
  }
  // A column no row has and a key rows lack, together.
  ASSERT_TRUE(jq("del(.FILEDATE) | if .record == 4 then del(.memo) else . end", "both.jsonl"));
  EXPECT_EQ(pelmo("import T.DBF both.jsonl --replace", &out, &err), 1);
  EXPECT_EQ(err,
            "pelmo import: T.DBF: the input has no FILEDATE column: --replace would blank FILEDATE in 6 records\n"
            "pelmo import: T.DBF: row 2 names a record but has no memo key: --replace would erase 1 memo text (705 "
            "bytes)\n"
            "pelmo import: T.DBF: nothing imported: give the input those columns and those rows those keys (--update "
            "changes only the values a row gives), or --drop-missing to lose what they hold\n");
  // null blanks as asked; rows without a record number are new records.
  ASSERT_TRUE(
      jq("if .record == 3 then .memo = null elif .record == 4 then del(.record, .memo) else . end", "asked.jsonl"));
  ASSERT_EQ(pelmo("import T.DBF asked.jsonl --replace", &out, &err), 0) << err;
  for (const auto& [n, text] : {std::pair{3, ""}, std::pair{4, ""}, std::pair{5, "memo of record 5\n"}}) {
    ASSERT_EQ(pelmo("memo T.DBF " + std::to_string(n), &out, &err), 0) << err;
    EXPECT_EQ(out, text) << n;
  }
  // --drop-missing lets what the rows lack go.
  ASSERT_EQ(pelmo("export T.DBF --deleted -o b.jsonl", &out, &err), 0) << err;
  ASSERT_TRUE(jq("if .record == 5 then del(.memo) else . end", "five.jsonl", "b.jsonl"));
  EXPECT_EQ(pelmo("import T.DBF five.jsonl --replace", &out, &err), 1);
  ASSERT_EQ(pelmo("import T.DBF five.jsonl --replace --drop-missing", &out, &err), 0) << err;
  for (const auto& [n, text] : {std::pair{5, ""}, std::pair{6, "memo of record 6\n"}}) {
    ASSERT_EQ(pelmo("memo T.DBF " + std::to_string(n), &out, &err), 0) << err;
    EXPECT_EQ(out, text) << n;
  }
}

}  // namespace
