// pelmo mark and unmark: only the flag bytes named change, and the header's
// date; numbers outside the file records are refused before anything is
// written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "host/file.h"
#include "host/file_lock.h"
#include "pelmo/record_edit_fixture.h"

namespace {

// Each test runs pelmo as a separate process on a small table built by the fixture and judges it
// by exit status, standard error and the bytes left on disk. The usual path is to take the bytes
// or file state, run a command, then compare again. Where the table has to be damaged first, the
// state is taken after the damage, so that only the command's own writes count. The tests rely on
// file records 3 to 8, of which 6 alone starts out marked.
class MarkTest : public SmallDbTest {
 protected:
  // pelmo with args in dir; its standard error into err when given.
  int run(const std::string& args, std::string* err = nullptr) { return SmallDbTest::run(args, nullptr, err); }
};

TEST_F(MarkTest, OnlyTheFlagsNamedAndTheHeaderDateChange) {
  const std::string before = read_file_bytes(dbf);
  // Naming record 3 twice is no error and has the effect of naming it once.
  ASSERT_EQ(run("mark T.DBF 3 8 3"), 0);
  std::string after = read_file_bytes(dbf);
  // Ranges are half-open: {1, 4} covers bytes 1 to 3, the header's date, and each flag is one
  // byte.
  EXPECT_TRUE(differ_only_in(before, after, {{1, 4}, {flag_at(3), flag_at(3) + 1}, {flag_at(8), flag_at(8) + 1}}));
  EXPECT_EQ(after[flag_at(3)], '*');
  EXPECT_EQ(after[flag_at(8)], '*');
  EXPECT_EQ(after.substr(1, 3), today_bytes());
  EXPECT_EQ(after.substr(4, 4), before.substr(4, 4)) << "the count changed";

  // Record 6 is marked in the fixture; unmarking it and 3 gives the spaces back.
  ASSERT_EQ(run("unmark T.DBF 6 3"), 0);
  const std::string unmarked = read_file_bytes(dbf);
  // The header is not among the ranges here because the mark above already stored today's date.
  EXPECT_TRUE(differ_only_in(after, unmarked, {{flag_at(3), flag_at(3) + 1}, {flag_at(6), flag_at(6) + 1}}));
  EXPECT_EQ(unmarked[flag_at(3)], ' ');
  EXPECT_EQ(unmarked[flag_at(6)], ' ');
  std::string out;
  EXPECT_EQ(run_program(dir.path, "pelmo check T.DBF", &out), 0) << out;
  // Pelmaint's compacting copy leaves out the record still marked (8).
  ASSERT_EQ(run("compact " + dbf + " " + dir.file("C.DBF")), 0);
  const std::string copy = read_file_bytes(dir.file("C.DBF"));
  // One record dropped makes the copy shorter by exactly one record length. Record 7 keeps its
  // number since the dropped one came after it.
  EXPECT_EQ(copy.size(), unmarked.size() - LAYOUT_RECORD_LENGTH);
  EXPECT_EQ(copy.substr(static_cast<size_t>(field_at(7, 0)), 12),
            unmarked.substr(static_cast<size_t>(field_at(7, 0)), 12));
}

TEST_F(MarkTest, ARangeNamesEveryRecordFromItsFirstToItsLast) {
  const std::string before = read_file_bytes(dbf);
  ASSERT_EQ(run("mark T.DBF 3-5 8-8"), 0);
  const std::string after = read_file_bytes(dbf);
  EXPECT_TRUE(differ_only_in(before, after,
                             {{1, 4},
                              {flag_at(3), flag_at(3) + 1},
                              {flag_at(4), flag_at(4) + 1},
                              {flag_at(5), flag_at(5) + 1},
                              {flag_at(8), flag_at(8) + 1}}));
  // Record 6 is in this list though no range named it: the fixture marked it.
  for (int n : {3, 4, 5, 6, 8}) EXPECT_EQ(after[flag_at(n)], '*') << n;
  EXPECT_EQ(after[flag_at(7)], ' ');
  // The range takes in record 7, which has no mark to remove; such a record doesn't stop the
  // others from being unmarked.
  ASSERT_EQ(run("unmark T.DBF 3-8"), 0);
  for (int n = 3; n <= 8; ++n) EXPECT_EQ(read_file_bytes(dbf)[flag_at(n)], ' ') << n;
}

TEST_F(MarkTest, AFlagAlreadySoWritesNothingNotEvenTheHeader) {
  patch(dbf, 3, std::string(1, '\0'));  // a header of day 0 is left as it is too
  // A rewritten date would replace the zero day, so this state also shows that the header was not
  // touched.
  const FileState before = file_state(dbf);
  EXPECT_EQ(run("mark T.DBF 6"), 0);
  EXPECT_EQ(run("unmark T.DBF 3 4"), 0);
  EXPECT_TRUE(same_state(before, file_state(dbf)));
}

TEST_F(MarkTest, NumbersOutsideTheFileRecordsAreRefusedWithTheCountAndNothingIsWritten) {
  const FileState before = file_state(dbf);
  // Status 1 answers a well-formed number that is no file record; status 2 answers arguments that
  // cannot be read or a table that is not there. In "3 9" and "7-9" valid records come first, so
  // every number must be checked before the first flag is written.
  struct Case {
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {"mark T.DBF 2", 1, "the table counts 8 records, its file records are 3 to 8"},
      {"mark T.DBF 1", 1, "record 1 is not a file record"},
      {"unmark T.DBF 0", 1, "record 0 is not a file record"},
      {"mark T.DBF 3 9", 1, "record 9 is not a file record: the table counts 8 records"},
      {"mark T.DBF 4x", 2, "not a record number"},
      {"mark T.DBF 5-3", 2, "not a record number or a range FIRST-LAST (3-10)"},
      {"mark T.DBF 3-", 2, "not a record number or a range"},
      {"mark T.DBF 7-9", 1, "record 9 is not a file record: the table counts 8 records"},
      {"unmark T.DBF 2-4", 1, "record 2 is not a file record"},
      {"mark T.DBF -3", 2, "unknown option"},
      {"mark T.DBF", 2, "no record named"},
      {"mark", 2, "no database named"},
      {"mark NONE.DBF 3", 2, "NONE.DBF: no such file"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(run(c.args, &err), c.status) << c.args;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.args << ": " << err;
  }
  EXPECT_TRUE(same_state(before, file_state(dbf)));
}

TEST_F(MarkTest, ATableCutShortOrOfAnotherLayoutOrALinkIsRefused) {
  std::string err;
  // The header counts 8 records, the file holds 7 whole ones.
  cut(dbf, flag_at(8) + 100);
  // The cut leaves 100 bytes of record 8, its flag among them, yet a partly present record is
  // refused.
  EXPECT_EQ(run("mark T.DBF 8", &err), 1);
  EXPECT_NE(err.find("past the end of the file"), std::string::npos) << err;
  EXPECT_EQ(run("mark T.DBF 7"), 0) << "a record the file holds is still written";

  // Build the table anew, since the cut and the mark on record 7 would disturb the next checks.
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  ASSERT_EQ(symlink("T.DBF", dir.file("L.DBF").c_str()), 0);
  const FileState before = file_state(dbf);
  EXPECT_EQ(run("mark L.DBF 3", &err), 2);
  EXPECT_NE(err.find("symbolic link"), std::string::npos) << err;
  // Bytes 10 and 11 hold the record length, low byte first: 195, 0 reads as 195, one more than the
  // 194 required.
  patch(dbf, 10, std::string{static_cast<char>(195), 0});
  const FileState other = file_state(dbf);
  EXPECT_EQ(run("mark T.DBF 3", &err), 2);
  EXPECT_NE(err.find("is no Pelmora table: record length 195, a Pelmora table has 194"), std::string::npos) << err;
  EXPECT_TRUE(same_state(other, file_state(dbf)));
}

TEST_F(MarkTest, ANameWithSpacesAndJapaneseFromTheCurrentDirectory) {
  const std::string sub = dir.file(u8s(u8"my 目録"));
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  ASSERT_EQ(rename(dbf.c_str(), (sub + "/T.DBF").c_str()), 0);
  // The memo file moves along with its table because the memo command below reads the text from
  // it.
  ASSERT_EQ(rename(dir.file("T.DBT").c_str(), (sub + "/T.DBT").c_str()), 0);
  // The single quotes keep the shell from splitting the path at its space.
  ASSERT_EQ(run("mark '" + u8s(u8"my 目録") + "/T.DBF' 4"), 0);
  EXPECT_EQ(read_file_bytes(sub + "/T.DBF")[flag_at(4)], '*');
  std::string out;
  EXPECT_EQ(run_program(dir.path, "pelmo memo '" + u8s(u8"my 目録") + "/T.DBF' 4", &out), 0);
  EXPECT_EQ(out, std::string(700, 'm') + "\nend");
}

TEST_F(MarkTest, ATableAnotherProcessHoldsIsRefusedAsInUse) {
  const FileState before = file_state(dbf);
  // Even a shared lock, held by a mere reader, keeps mark out. The memo command only reads, so it
  // is tried against the exclusive lock alone.
  for (HostLockKind kind : {HOST_LOCK_SHARED, HOST_LOCK_EXCLUSIVE}) {
    HostLockResult r = HOST_LOCK_FAILED;
    int fd =
        host_open_locked(dbf.c_str(), kind == HOST_LOCK_SHARED ? HOST_OPEN_READING : HOST_OPEN_WRITING, kind, 0, &r);
    ASSERT_GE(fd, 0);
    std::string err;
    EXPECT_EQ(run("mark T.DBF 3", &err), 3);
    EXPECT_NE(err.find("T.DBF is in use by another process"), std::string::npos) << err;
    if (kind == HOST_LOCK_EXCLUSIVE) {
      EXPECT_EQ(run("memo T.DBF 3", &err), 3) << "a reader waits for no writer";
      EXPECT_NE(err.find("is in use by another process"), std::string::npos) << err;
    }
    // Closing ends this round's hold on the table before the next kind of lock is requested.
    host_file_close(fd);
  }
  EXPECT_TRUE(same_state(before, file_state(dbf)));
}

}  // namespace
