// pelmo dups: records that share a name (a size, a date) or a path, in
// groups with their numbers, as text, JSON and the numbers a person pipes
// into pelmo mark, the files untouched; --mark keeping the first of each
// group.
#include <gtest/gtest.h>

#include <string>

#include "pelmo/record_edit_fixture.h"

namespace {

// Builds a fresh table and memo for each test, runs pelmo on them from the folder that holds them,
// and compares its status, its output and the bytes left on disk. The added records differ from
// each other in one respect at a time, so each --by key yields groups of its own. Expected numbers
// follow the order of the add_record calls, the first of them being record 3: a record put in
// between shifts all those after it.
class DupsTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("D.DBF"), dbt = dir.file("D.DBT");
  void SetUp() override {
    SampleDb db;
    add_record(db, {"README.TXT", "100", "93-01-01", "10:00:00"}, "path: /a/README.TXT\r\n");      // 3
    add_record(db, {"README.TXT", "100", "93-01-02", "10:00:00"}, "path: /b/README.TXT\r\nnote");  // 4
    add_record(db, {"README.TXT", "200", "93-01-01", "10:00:00"}, "");                             // 5
    add_record(db, {"  README.TXT", "100 ", "93-01-01", "11:00:00"}, "path: /a/README.TXT\r\n");   // 6: trimmed alike
    add_record(db, {"readme.txt", "100", "93-01-01", "10:00:00"}, "");                             // 7: case counts
    add_record(db, {"README.TXT", "100", "93-01-01", "10:00:00"}, "", '*');                        // 8: marked
    add_record(db, {"", "1", "93-01-01", "10:00:00"}, "");                                         // 9: blank name
    add_record(db, {"", "1", "93-01-01", "10:00:00"}, "");                                         // 10
    add_record(db, {"表.TXT", "1", "93-01-01", "10:00:00"}, "");                                   // 11
    add_record(db, {"表.TXT", "1", "93-01-01", "10:00:00"}, "path: /c/表.TXT\r\n");                // 12
    ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
  }
  // Returns the exit status. The program runs in dir.path, so args name the table without a
  // folder; standard error goes to a throwaway string when the caller passes none.
  int run(const std::string& args, std::string* out, std::string* err = nullptr) {
    std::string e;
    return run_program(dir.path, "pelmo " + args, out, err ? err : &e);
  }
};

TEST_F(DupsTest, GroupsByEachKeyInTheOrderOfTheirFirstRecord) {
  struct Case {
    const char* args;
    // The first record of a group is left out. By name the groups are 3, 4, 5, 6 and 11, 12; size
    // drops 5 (200 bytes), date then drops 4. By path only 3 and 6 agree, and records without a
    // path line form no group. The blank names 9 and 10 never group either.
    const char* extra;  // the numbers --extra prints
  } cases[] = {
      {"", "4\n5\n6\n12\n"},
      {"--by name", "4\n5\n6\n12\n"},
      {"--by name,size", "4\n6\n12\n"},
      {"--by name,size,date", "6\n12\n"},
      {"--by path", "6\n"},
  };
  // Taken before the first run, so the comparison at the end covers every output form used in this
  // test.
  const FileState table = file_state(dbf), memo = file_state(dbt);
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(run(std::string("dups D.DBF --extra ") + c.args, &out), 0) << c.args;
    EXPECT_EQ(out, c.extra) << c.args;
  }
  std::string out;
  ASSERT_EQ(run("dups D.DBF --by name,size", &out), 0);
  // Each group ends with a blank line. Record 6 prints trimmed, record 4 shows its path without
  // the note below it, and record 11 ends in a tab because it has no path.
  EXPECT_EQ(out,
            "3\tREADME.TXT\t100\t93-01-01\t10:00:00\t/a/README.TXT\n"
            "4\tREADME.TXT\t100\t93-01-02\t10:00:00\t/b/README.TXT\n"
            "6\tREADME.TXT\t100\t93-01-01\t11:00:00\t/a/README.TXT\n"
            "\n" +
                u8s(u8"11\t表.TXT\t1\t93-01-01\t10:00:00\t\n12\t表.TXT\t1\t93-01-01\t10:00:00\t/c/表.TXT\n\n"));
  ASSERT_EQ(run("dups D.DBF --by name,size --json", &out), 0);
  // One object per line, holding only the fields of the key: no date here, and just the path when
  // grouping by path.
  EXPECT_EQ(out, "{\"records\":[3,4,6],\"FILENAME\":\"README.TXT\",\"FILESIZE\":\"100\"}\n" +
                     u8s(u8"{\"records\":[11,12],\"FILENAME\":\"表.TXT\",\"FILESIZE\":\"1\"}\n"));
  ASSERT_EQ(run("dups D.DBF --by path --json", &out), 0);
  EXPECT_EQ(out, "{\"records\":[3,6],\"path\":\"/a/README.TXT\"}\n");
  EXPECT_TRUE(same_state(table, file_state(dbf)) && same_state(memo, file_state(dbt))) << "dups only reads";
}

TEST_F(DupsTest, MarkKeepsTheFirstOfEachGroupAndMarksTheRest) {
  std::string out, err;
  ASSERT_EQ(run("dups D.DBF --by name,size --mark", &out, &err), 0) << err;
  EXPECT_EQ(out.substr(0, 2), "3\t") << "the groups are listed as they are marked";
  const std::string table = read_file_bytes(dbf);
  for (int n = 3; n <= 12; ++n) {
    // The run marks 4, 6 and 12; 8 carried its mark from SetUp. 3 and 11 stay as the first of
    // their groups, the others as records without a partner.
    const bool marked = n == 4 || n == 6 || n == 8 || n == 12;
    EXPECT_EQ(table[static_cast<size_t>(flag_at(n))], marked ? '*' : ' ') << "record " << n;
  }
  ASSERT_EQ(run("check D.DBF", &out), 0) << out;
  // Marked records take no part: nothing is left to find or to write.
  const FileState state = file_state(dbf);
  // With 4, 6 and 12 marked, each former group has one unmarked record left, so the status is 1,
  // as for a table without repeats.
  EXPECT_EQ(run("dups D.DBF --by name,size --mark", &out, &err), 1);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(same_state(state, file_state(dbf)));
}

TEST_F(DupsTest, NoneFoundIsStatusOneAndABadKeyIsRefused) {
  std::string out, err;
  SampleDb unique;
  add_record(unique, {"A.TXT", "1", "93-01-01", "10:00:00"}, "");
  add_record(unique, {"B.TXT", "1", "93-01-01", "10:00:00"}, "");
  ASSERT_EQ(sample_build(dir.file("U.DBF").c_str(), unique), 0);
  EXPECT_EQ(run("dups U.DBF", &out, &err), 1);
  EXPECT_EQ(out, "");
  // Status 2 is a refused command line, distinct from the 1 of a search that found nothing. Size
  // alone is no key, although it may follow name.
  EXPECT_EQ(run("dups D.DBF --by size", &out, &err), 2);
  EXPECT_NE(err.find("--by takes name, name,size, name,size,date or path, not: size"), std::string::npos) << err;
  // The two output forms exclude each other, and a run takes one table.
  EXPECT_EQ(run("dups D.DBF --json --extra", &out, &err), 2);
  EXPECT_EQ(run("dups D.DBF E.DBF", &out, &err), 2);
}

}  // namespace
