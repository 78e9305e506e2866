// Tables the job commands refuse or only read stay exactly as they were, a
// header of day 0 included (the table engine rewrites such a header when it
// closes a table).  A table whose file holds whole records past its header's
// count: check names them, the jobs refuse to run (they would drop them
// without a word), export warns that it left them out.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "db/layout.h"
#include "db/table.h"
#include "pelmo/read/check.h"
#include "pelmo/pelmo_fixture.h"

namespace {

class PastCountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
    // Four more records where the end mark stood (three active, one marked),
    // the header's count left at 8, and its day 0 (a header the table engine
    // rewrites when it closes the table).
    std::string bytes = read_file_bytes(dbf);
    ASSERT_EQ(bytes.back(), '\x1a');
    bytes.pop_back();
    const std::string records = bytes.substr(static_cast<size_t>(flag_at(3)), 4 * LAYOUT_RECORD_LENGTH);
    write_file_bytes(dbf, bytes + records + "\x1a");
    patch(dbf, 3, std::string(1, '\0'));
  }
  TempDir dir;
  std::string dbf = dir.file("T.DBF");
  std::string dbt = dir.file("T.DBT");
};

TEST_F(PastCountTest, CheckNamesThemAndTheJobsRefuseWithTheFilesAsTheyWere) {
  CheckReport report;
  std::string why;
  ASSERT_EQ(check_database(dbf.c_str(), &report, &why), CHECK_PROBLEMS);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0].kind, CHECK_PAST_COUNT);
  EXPECT_EQ(report.problems[0].record, 9);
  EXPECT_EQ(report.problems[0].a, 4);
  EXPECT_EQ(report.problems[0].b, 8);

  const FileState table = file_state(dbf), memo = file_state(dbt);
  for (const std::string& command :
       {"pack '" + dbf + "'", "clear '" + dbf + "'", "compact '" + dbf + "' '" + dir.file("N.DBF") + "'"}) {
    std::string out, err;
    EXPECT_EQ(run_program(dir.path, "pelmo " + command, &out, &err), 1) << command;
    EXPECT_NE(err.find("4 whole records follow the 8 its header counts"), std::string::npos) << command << "\n" << err;
    EXPECT_TRUE(same_state(file_state(dbf), table)) << command;
    EXPECT_TRUE(same_state(file_state(dbt), memo)) << command;
  }
  EXPECT_EQ(read_file_bytes(dir.file("N.DBF")), "");
  EXPECT_EQ(read_file_bytes(dir.file("N.DBT")), "");
}

TEST_F(PastCountTest, ExportWarnsThatItLeftThemOut) {
  std::string out, err;
  EXPECT_EQ(run_program(dir.path, "pelmo export T.DBF --format csv -o -", &out, &err), 0) << err;
  EXPECT_NE(err.find("warning: 4 whole records follow the 8 its header counts; they were not exported"),
            std::string::npos)
      << err;
  // The header row and the five active file records of the count.
  size_t rows = 0;
  for (size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at + 2)) ++rows;
  EXPECT_EQ(rows, 6u) << out;
}

TEST(JobRefusal, RefusedAndReadTablesKeepTheirBytesAndTimes) {
  TempDir dir;
  const std::string dbf = dir.file("T.DBF"), dbt = dir.file("T.DBT");
  const std::string other = dir.file("O.DBF"), two = dir.file("TWO.DBF");
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  ASSERT_EQ(sample_build(two.c_str(), SampleDb{}), 0);
  // A table of other fields: record length 76, with a memo file.
  std::string foreign = read_file_bytes(dbf).substr(0, 32);
  foreign[10] = 76;
  foreign[11] = 0;
  write_file_bytes(other, foreign + "\x0d" + std::string(76 * 3, 'x') + "\x1a");
  patch(other, 8, std::string("\x21\x00", 2));  // header length 33
  write_file_bytes(dir.file("O.DBT"), read_file_bytes(dbt));
  for (const std::string& t : {dbf, other, two}) patch(t, 3, std::string(1, '\0'));
  write_file_bytes(dir.file("EXISTS.DBF"), "x");

  const std::string d = dir.path + "/";
  const struct {
    std::string args;
    int status;
  } cases[] = {
      {"pack '" + other + "'", 2},
      {"clear '" + other + "'", 2},
      {"compact '" + other + "' '" + d + "N1.DBF'", 2},
      {"compact '" + dbf + "' '" + d + "EXISTS.DBF'", 1},
      {"compact '" + two + "' '" + d + "N2.DBF'", 1},
      {"compact '" + dbf + "' '" + d + "N3.DBF'", 0},
  };
  for (const auto& c : cases) {
    const FileState states[] = {file_state(dbf), file_state(dbt), file_state(other), file_state(two)};
    std::string out, err;
    EXPECT_EQ(run_program(dir.path, "pelmo " + c.args, &out, &err), c.status) << c.args << "\n" << err;
    EXPECT_TRUE(same_state(file_state(dbf), states[0])) << c.args;
    EXPECT_TRUE(same_state(file_state(dbt), states[1])) << c.args;
    EXPECT_TRUE(same_state(file_state(other), states[2])) << c.args;
    EXPECT_TRUE(same_state(file_state(two), states[3])) << c.args;
  }
}

// A table of other fields whose records are 194 bytes long is no Pelmora
// table to any command, and each says the first way it differs.
TEST(JobRefusal, OtherFieldsOfTheSameRecordLengthAreNamed) {
  TempDir dir;
  const std::string dbf = dir.file("C.DBF");
  const FieldSpec fields[] = {{"CUSTOMER", 'C', 100, 0}, {"ADDRESS", 'C', 93, 0}};
  ASSERT_EQ(db_create(dbf.c_str(), 2, fields), DB_OK);
  write_file_bytes(dir.file("C.DBT"), std::string(512, '\0') + "\x1a");
  const std::string header = "header length 97, a Pelmora table has 353";
  const struct {
    std::string args;
    int status;
    std::string says;
  } cases[] = {
      {"export C.DBF --format csv -o out.csv", 2, "is no Pelmora table: " + header},
      {"check C.DBF", 1, header},
      {"pack '" + dbf + "'", 2, header},
      {"compact '" + dbf + "' '" + dir.file("N.DBF") + "'", 2, header},
      {"export C.DBT --format csv -o out.csv", 2, "its own memo name"},
  };
  for (const auto& c : cases) {
    std::string out, err;
    EXPECT_EQ(run_program(dir.path, "pelmo " + c.args, &out, &err), c.status) << c.args;
    EXPECT_NE((out + err).find(c.says), std::string::npos) << c.args << "\n" << out << err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("N.DBF")));
}

// The commands that write records refuse such a table too, with its day-0
// header and every byte as they were: its records are no file records.
TEST(JobRefusal, OtherFieldsOfTheSameRecordLengthTakeNoRecord) {
  TempDir dir;
  const std::string dbf = dir.file("C.DBF");
  const FieldSpec fields[] = {{"CUSTOMER", 'C', 100, 0}, {"ADDRESS", 'C', 93, 0}};
  ASSERT_EQ(db_create(dbf.c_str(), 2, fields), DB_OK);
  DbTable t{};
  ASSERT_EQ(db_open(dbf.c_str(), &t), DB_OK);
  const std::string data(193, 'x');
  for (int i = 0; i < 3; ++i) ASSERT_EQ(db_append(&t, data.data()), DB_OK);
  ASSERT_EQ(db_close(&t), DB_OK);
  std::string bytes = read_file_bytes(dbf);
  bytes[3] = 0;  // day 0: a header the engine would rewrite at close
  write_file_bytes(dbf, bytes);
  write_file_bytes(dir.file("C.DBT"), std::string(512, '\0') + "\x1a");
  write_file_bytes(dir.file("rows.csv"), "FILENAME,memo\nA.TXT,text\n");
  const std::string memo = read_file_bytes(dir.file("C.DBT"));
  const std::string header = "header length 97, a Pelmora table has 353";
  for (const std::string args : {"import C.DBF rows.csv", "import C.DBF rows.csv --dry-run",
                                 "import C.DBF rows.csv --replace", "add C.DBF --set FILENAME=A.TXT",
                                 "set C.DBF 3 FILENAME=A.TXT", "mark C.DBF 3", "memo C.DBF 3 --set rows.csv"}) {
    std::string out, err;
    EXPECT_NE(run_program(dir.path, "pelmo " + args, &out, &err), 0) << args;
    EXPECT_NE(err.find(header), std::string::npos) << args << "\n" << err;
    EXPECT_EQ(read_file_bytes(dbf), bytes) << args;
    EXPECT_EQ(read_file_bytes(dir.file("C.DBT")), memo) << args;
  }
}

// A compact that fails part-way leaves nothing: no target under its names or
// its temporary ones, and no work file when it made the work file.
TEST(CompactFailure, LeavesNothingItMade) {
  TempDir dir;
  const std::string dbf = dir.file("T.DBF");
  const std::string d = dir.path + "/";
  const struct {
    const char* what;
    std::string line;  // the shell line that runs the compact
  } cases[] = {
      {"a blank memo pointer in record 5", "pelmo compact '" + dbf + "' '" + d + "NEW.DBF'"},
      {"a file size limit", "ulimit -f 1; pelmo compact '" + dbf + "' '" + d + "NEW.DBF'"},
      {"two records only", "pelmo compact '" + d + "TWO.DBF' '" + d + "NEW.DBF'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SampleDb db = small_db();
    for (SampleRecord& r : db.records) r.memo = std::string(3000, 'm');
    ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
    ASSERT_EQ(sample_build(dir.file("TWO.DBF").c_str(), SampleDb{}), 0);
    if (c.what[0] == 'a' && c.what[2] == 'b') patch(dbf, field_at(5, LAYOUT_SOURCELIST_FIELD), std::string(10, ' '));
    const std::string err_file = dir.file(".err");
    const int status = std::system(
        ("cd '" + dir.path + "' && PATH='" PELMO_BIN_DIR "':$PATH; " + c.line + " 2>'" + err_file + "' >/dev/null")
            .c_str());
    const std::string err = read_file_bytes(err_file);
    std::filesystem::remove(err_file);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << err;
    std::string names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) names += e.path().filename().string() + " ";
    for (const char* gone : {"NEW.DBF", "NEW.DBT", "PELMO.$WK", ".part", ".NEW"})
      EXPECT_EQ(names.find(gone), std::string::npos) << gone << " in " << names << "\n" << err;
  }
}

}  // namespace
