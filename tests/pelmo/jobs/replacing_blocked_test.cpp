// A file left at the name a job's new file takes (TABLE.replacing or
// MEMO.replacing) stops the job before anything is changed, and the
// message names that file, so that a person knows what to remove.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "pelmo/record_edit_fixture.h"

namespace {

using ReplacingBlockedTest = SmallDbTest;

TEST_F(ReplacingBlockedTest, EachJobThatReplacesBothFilesNamesTheFileInTheWay) {
  write_file_bytes(dir.file("rows.csv"), "FILENAME\nzz.txt\n");
  const std::string table = read_file_bytes(dbf), memo = read_file_bytes(dbt);
  for (const char* blocker : {"T.DBF.replacing", "T.DBT.replacing"}) {
    for (const char* args : {"clear T.DBF", "import --replace --drop-missing T.DBF rows.csv"}) {
      SCOPED_TRACE(std::string(args) + " beside " + blocker);
      write_file_bytes(dir.file(blocker), "left\n");
      std::string out, err;
      EXPECT_EQ(run(args, &out, &err), 1);
      EXPECT_NE(err.find(std::string(blocker) + " already exists (remove it)"), std::string::npos) << err;
      EXPECT_EQ(read_file_bytes(dbf), table);
      EXPECT_EQ(read_file_bytes(dbt), memo);
      EXPECT_EQ(read_file_bytes(dir.file(blocker)), "left\n") << "the file in the way was touched";
      ASSERT_EQ(std::remove(dir.file(blocker).c_str()), 0);
    }
  }
}

// The compact's target is made beside its names too: a file at either work
// name stops it, named, with nothing made.
TEST_F(ReplacingBlockedTest, TheCompactIsStoppedByAFileAtATargetsWorkName) {
  const std::string table = read_file_bytes(dbf), memo = read_file_bytes(dbt);
  for (const char* blocker : {"N.DBF.replacing", "N.DBT.replacing"}) {
    SCOPED_TRACE(blocker);
    write_file_bytes(dir.file(blocker), "left\n");
    std::string err;
    EXPECT_EQ(run("compact T.DBF N.DBF", nullptr, &err), 1);
    EXPECT_EQ(err, std::string("pelmo compact: N.DBF: its new files cannot be made beside it: ") + blocker +
                       " already exists (remove it)\n");
    EXPECT_EQ(read_file_bytes(dbf), table);
    EXPECT_EQ(read_file_bytes(dbt), memo);
    EXPECT_EQ(read_file_bytes(dir.file(blocker)), "left\n") << "the file in the way was touched";
    EXPECT_FALSE(std::filesystem::exists(dir.file("N.DBF")) || std::filesystem::exists(dir.file("N.DBT")) ||
                 std::filesystem::exists(dir.file("N.DBF.journal")))
        << "something of the compact was left";
    ASSERT_EQ(std::remove(dir.file(blocker).c_str()), 0);
  }
}

// The pack makes the table alone: a file at the table's work name stops it,
// named, and one at the memo file's work name is none of its concern.
TEST_F(ReplacingBlockedTest, ThePackIsStoppedByAFileAtTheTablesWorkNameAlone) {
  const std::string table = read_file_bytes(dbf), memo = read_file_bytes(dbt);
  const std::string table_work = dir.file("T.DBF.replacing"), memo_work = dir.file("T.DBT.replacing");
  write_file_bytes(table_work, "left\n");
  std::string err;
  EXPECT_EQ(run("pack T.DBF", nullptr, &err), 1);
  EXPECT_NE(err.find("not packed, the table is as it was: its packed table cannot be built beside it: "
                     "T.DBF.replacing already exists (remove it)"),
            std::string::npos)
      << err;
  EXPECT_EQ(read_file_bytes(dbf), table);
  EXPECT_EQ(read_file_bytes(table_work), "left\n") << "the file in the way was touched";
  EXPECT_FALSE(std::filesystem::exists(dir.file("T.DBF.journal"))) << "the journal of the pack stays";
  ASSERT_EQ(std::remove(table_work.c_str()), 0);

  write_file_bytes(memo_work, "left\n");
  EXPECT_EQ(run("pack T.DBF", nullptr, &err), 0) << err;
  EXPECT_NE(read_file_bytes(dbf), table) << "not packed";
  EXPECT_EQ(read_file_bytes(dbt), memo);
  EXPECT_EQ(read_file_bytes(memo_work), "left\n") << "the file at the memo file's work name was touched";
}

}  // namespace
