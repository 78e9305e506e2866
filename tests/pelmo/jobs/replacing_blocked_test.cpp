// A file left at the name a job's new file takes (TABLE.replacing or
// MEMO.replacing) stops the job before anything is changed, and the
// message names that file, so that a person knows what to remove.
#include <gtest/gtest.h>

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

}  // namespace
