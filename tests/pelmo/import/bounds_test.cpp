// What pelmo takes in is bounded, whatever the input: a value, a line (a
// CSV record, a JSON line, an SQLite row), a column name and the count of
// columns each have a limit; past it the input is refused with the row and
// never the value in the message, nothing is written, and the memory stays
// within a bound that a run with a limited address space shows (and the
// work within one that a limit of processor time shows).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "pelmo/pelmo_fixture.h"
#include "pelmo/record/limits.h"
#include "support/file_bytes.h"

namespace {

// The address space the runs below are given: far less than any of their
// inputs would take held whole, with their converted copies.
constexpr int64_t ROOM = int64_t{256} << 20;

class BoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (address_space_is_sanitized())
      GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
    ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  }
  // Run pelmo in ROOM bytes of address space; its status, standard error in *err.
  int limited(const std::string& args, std::string* err) {
    std::string out;
    return run_program_limited(dir.path, "pelmo " + args, ROOM, &out, err);
  }
  TempDir dir;
  std::string dbf = dir.file("T.DBF"), dbt = dir.file("T.DBT");
};

// A value past the limit, from a text of n bytes of `fill`.
std::string big(size_t n, char fill = 'x') { return std::string(n, fill); }

TEST_F(BoundsTest, AValueOrALinePastItsLimitIsRefusedByItsRowInBoundedMemory) {
  const size_t over = PELMO_VALUE_LIMIT + (size_t{36} << 20);  // 100 MiB
  struct Case {
    const char* what;
    std::string file;
    std::string bytes;
    std::string says;
  } cases[] = {
      {"a CSV value", "v.csv", "FILENAME,memo\r\nA.TXT,ok\r\nB.TXT,\"" + big(over) + "\"\r\n",
       "row 2: value 2 is longer than the 67,108,864 bytes one value may hold\n"},
      {"a CSV value, unquoted", "u.csv", "memo,FILENAME\r\n" + big(over) + ",B.TXT\r\n",
       "row 1: value 1 is longer than the 67,108,864 bytes one value may hold\n"},
      {"a CSV row of many values", "r.csv", "FILENAME,memo\r\nA.TXT," + big(size_t{140} << 20, ',') + "\r\n",
       "row 1: the row is longer than the 134,217,728 bytes one row may hold\n"},
      {"a JSON value", "v.jsonl", "{\"FILENAME\":\"A.TXT\"}\n{\"memo\":\"" + big(over) + "\"}\n",
       "row 2: a string is longer than the 67,108,864 bytes one value may hold\n"},
      {"a JSON line", "l.jsonl",
       "{\"memo\":\"" + big(size_t{50} << 20) + "\",\"FIELD_A\":\"" + big(size_t{90} << 20) + "\"}\n",
       "row 1: the line is longer than the 134,217,728 bytes one line may hold\n"},
  };
  const FileState table = file_state(dbf), memo = file_state(dbt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file_bytes(dir.file(c.file), c.bytes);
    std::string err;
    EXPECT_EQ(limited("import T.DBF " + c.file, &err), 1) << err.substr(0, 300);
    EXPECT_NE(err.find(c.says), std::string::npos) << err.substr(0, 300);
    EXPECT_LT(err.size(), 1000u) << "the value is in the message";
    std::remove(dir.file(c.file).c_str());
  }
  EXPECT_TRUE(same_state(table, file_state(dbf)) && same_state(memo, file_state(dbt)));
}

TEST_F(BoundsTest, AColumnNamePastItsLimitOrTooManyColumnsAreRefusedWithoutTheName) {
  struct Case {
    const char* what;
    std::string file;
    std::string bytes;
    std::string says;
  } cases[] = {
      {"a CSV header of one long name", "h.csv", "FILENAME," + big(size_t{100} << 20) + "\r\nA.TXT,x\r\n",
       "h.csv: its header row: the name of column 2 is longer than the 1,024 bytes a column name may have"},
      {"a CSV header of many names", "m.csv", "FILENAME" + std::string(2000 * 2, ',') + "\r\n",
       "m.csv: its header row names more than the 1,000 columns an input may have"},
      {"a long JSON name", "n.jsonl", "{\"" + big(5000) + "\":1}\n",
       "row 1: a name is longer than the 1,024 bytes a column name may have\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file_bytes(dir.file(c.file), c.bytes);
    std::string err;
    EXPECT_EQ(limited("import T.DBF " + c.file, &err), 1) << err.substr(0, 300);
    EXPECT_NE(err.find(c.says), std::string::npos) << err.substr(0, 300);
    EXPECT_LT(err.size(), 2000u) << "the name is in the message";
  }
}

TEST_F(BoundsTest, KeysMetLineByLineCountToTheLimitOfColumns) {
  // 4,000,000 names, 1,000 new ones on each line: held, they would take
  // more than the address space given.
  std::string lines;
  for (int line = 0; line < 4000; ++line) {
    lines += "{";
    for (int k = 0; k < 1000; ++k) lines += (k ? ",\"" : "\"") + std::to_string(line * 1000 + k) + "\":1";
    lines += "}\n";
  }
  write_file_bytes(dir.file("k.jsonl"), lines);
  std::string out, err;
  EXPECT_EQ(run_program_limited(dir.path, "pelmo import T.DBF k.jsonl", int64_t{96} << 20, &out, &err), 1)
      << err.substr(0, 300);
  EXPECT_NE(err.find("row 1: the column \"0\" names no field"), std::string::npos) << err.substr(0, 300);
  EXPECT_NE(err.find("... and 4,949 more problems"), std::string::npos)
      << err.substr(err.size() > 300 ? err.size() - 300 : 0);
}

TEST_F(BoundsTest, AJsonLineThatRepeatsANameIsRefusedInLittleWork) {
  // 100,000 members of one name: each is checked against the names before
  // it in constant work, so a few seconds of processor time are plenty.
  std::string line = "{";
  for (int k = 0; k < 100000; ++k) line += std::string(k ? "," : "") + "\"FILENAME\":\"A" + std::to_string(k) + "\"";
  write_file_bytes(dir.file("dup.jsonl"), line + "}\n");
  std::string out, err;
  EXPECT_EQ(run_program_cpu_limited(dir.path, "pelmo import T.DBF dup.jsonl", 10, &out, &err), 1) << err.substr(0, 300);
  EXPECT_NE(err.find("row 1: the name \"FILENAME\" stands twice"), std::string::npos) << err.substr(0, 300);
}

TEST_F(BoundsTest, AnSqliteValuePastItsLimitIsRefusedByItsRow) {
  struct Case {
    const char* what;
    const char* view;
    std::string says;
  } cases[] = {
      {"a value past the row's limit", "SELECT 'A.TXT' AS FILENAME, hex(randomblob(100000000)) AS memo",
       "row 1 of the table \"records\" is longer than the 134,217,728 bytes one row may hold"},
      {"a value past the value's limit", "SELECT 'A.TXT' AS FILENAME, hex(randomblob(40000000)) AS memo",
       "row 1: the value of column \"memo\" is longer than the 67,108,864 bytes one value may hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("v.sqlite");
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, (std::string("CREATE VIEW records AS ") + c.view).c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    std::string err;
    EXPECT_EQ(limited("import T.DBF v.sqlite", &err), 1) << err.substr(0, 300);
    EXPECT_NE(err.find(c.says), std::string::npos) << err.substr(0, 300);
    EXPECT_LT(err.size(), 1000u);
  }
}

TEST_F(BoundsTest, AMemoTextPastItsLimitIsRefusedBeforeAnythingIsWritten) {
  // The text of 86 MB that every one of 3,000 new records was to get a
  // copy of, from a file and from standard input.
  write_file_bytes(dir.file("huge.txt"), big(size_t{86} * 1000 * 1000, 'm'));
  std::string files;
  for (int k = 0; k < 3000; ++k) {
    const std::string name = "f" + std::to_string(k) + ".dat";
    write_file_bytes(dir.file(name), "x");
  }
  const FileState table = file_state(dbf), memo = file_state(dbt);
  for (const char* args : {"add T.DBF f*.dat --memo-from huge.txt", "add T.DBF f*.dat --memo-from - < huge.txt",
                           "memo T.DBF 3 --set huge.txt", "memo T.DBF 3 --set - < huge.txt"}) {
    SCOPED_TRACE(args);
    std::string err;
    EXPECT_EQ(limited(args, &err), 1) << err.substr(0, 300);
    EXPECT_NE(err.find("is longer than the 67,108,864 bytes one memo text may hold; nothing was"), std::string::npos)
        << err.substr(0, 300);
  }
  EXPECT_TRUE(same_state(table, file_state(dbf)) && same_state(memo, file_state(dbt)));
}

}  // namespace
