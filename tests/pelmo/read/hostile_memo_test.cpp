// Memo files that lie: texts without their end marks, a sparse file of
// gigabytes.  Check names each text that runs into another with both
// records; export cuts such a text where the next one begins, with a
// warning, and exports a text that runs to the end of the file without its
// end mark empty.  (How long they take and
// how much memory they need is measured by bench/hostile_memo.sh.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "db/layout.h"
#include "db/memo.h"
#include "pelmo/read/check.h"
#include "pelmo/read/export.h"
#include "pelmo/pelmo_fixture.h"

namespace {

class HostileMemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SampleDb db = small_db();
    for (SampleRecord& r : db.records) r.flag = ' ';
    ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
  }
  // The memo file without any 1Ah after its header block.
  void strip_marks() {
    std::string memo = read_file_bytes(dbt);
    std::replace(memo.begin() + DBT_BLOCK, memo.end(), '\x1a', '#');
    write_file_bytes(dbt, memo);
  }
  TempDir dir;
  std::string dbf = dir.file("T.DBF");
  std::string dbt = dir.file("T.DBT");
};

TEST_F(HostileMemoTest, TextsWithoutEndMarksAreNamedWithBothRecordsAndCutWhereTheNextBegins) {
  strip_marks();
  CheckReport report;
  std::string why;
  ASSERT_EQ(check_database(dbf.c_str(), &report, &why), CHECK_PROBLEMS) << why;
  // Records 3 to 8 name the blocks after the help text's: each lies inside
  // the help text (record 2), which now runs to the end of the file.
  int inside = 0;
  for (const CheckProblem& p : report.problems) {
    if (p.kind == CHECK_MEMO_INSIDE) {
      ++inside;
      EXPECT_EQ(p.b, 2) << check_problem_text(p);
    }
  }
  EXPECT_EQ(inside, 6);

  std::string out, err;
  EXPECT_EQ(run_program(dir.path, "pelmo export T.DBF --format jsonl -o -", &out, &err), 0) << err;
  EXPECT_NE(
      err.find("record 3: the memo text at block " + std::to_string(block_of(read_file_bytes(dbf), 3)) +
               " has no end mark before the memo text at block " + std::to_string(block_of(read_file_bytes(dbf), 4))),
      std::string::npos)
      << err;
  // Record 4's text (700 bytes and more) stays whole up to record 5's block.
  EXPECT_NE(out.find(std::string(700, 'm')), std::string::npos);
}

TEST_F(HostileMemoTest, ALastTextWithoutAnEndMarkIsExportedEmptyWhateverItsLength) {
  // Record 8's text, the last, runs on past what is converted at once to the
  // end of the file without an end mark: no part of it is known to be text.
  strip_marks();
  append(dbt, std::string(static_cast<size_t>(EXPORT_MEMO_CUT) + 5000, 'z'));
  std::string out, err;
  EXPECT_EQ(run_program(dir.path, "pelmo export T.DBF --format csv -o out.csv", &out, &err), 0) << err;
  EXPECT_NE(err.find("record 8: the memo text at block " + std::to_string(block_of(read_file_bytes(dbf), 8)) +
                     " has no end mark before the end of the file; its memo is exported empty"),
            std::string::npos)
      << err;
  EXPECT_LT(read_file_bytes(dir.file("out.csv")).size(), 100000u);
}

TEST_F(HostileMemoTest, ASparseMemoFileOfGigabytesIsNotReadByteByByte) {
  // Three gigabytes that hold nothing but a hole after the texts, which have
  // lost their end marks, and a header that claims them all.
  strip_marks();
  ASSERT_EQ(::truncate(dbt.c_str(), int64_t{3} << 30), 0);
  {
    std::fstream f(dbt, std::ios::in | std::ios::out | std::ios::binary);
    f.write("\x00\x00\x60\x00", 4);  // next block: the end of the whole file
  }
  CheckReport report;
  std::string why;
  EXPECT_EQ(check_database(dbf.c_str(), &report, &why), CHECK_PROBLEMS) << why;
  std::string out, err;
  EXPECT_EQ(run_program(dir.path, "pelmo export T.DBF --format csv -o out.csv", &out, &err), 0) << err;
  EXPECT_LT(read_file_bytes(dir.file("out.csv")).size(), 100000u);
  // Show and search look for each text's end up to the end of the file's
  // data, and hold no more than a few windows of it.
  const std::string unended = "record 3: the memo text at block " + std::to_string(block_of(read_file_bytes(dbf), 3)) +
                              " has no end mark before the end of the file";
  EXPECT_EQ(run_program(dir.path, "pelmo show T.DBF", &out, &err), 0) << err;
  EXPECT_NE(err.find(unended + "; its memo is shown empty"), std::string::npos) << err;
  EXPECT_EQ(run_program(dir.path, "pelmo search T.DBF zzz --memo-only", &out, &err), 1) << err;
  EXPECT_NE(err.find(unended + "; it is not searched"), std::string::npos) << err;
  // The editor of a text is given the text up to the end of the file's
  // data, not the gigabytes of the hole after it.
  const std::string editor = dir.file("size.sh");
  write_file_bytes(editor, "#!/bin/sh\nwc -c < \"$1\" > " + dir.file("edited-size") + "\n");
  ASSERT_EQ(::chmod(editor.c_str(), 0755), 0);
  ASSERT_EQ(::setenv("VISUAL", editor.c_str(), 1), 0);
  const int edited = run_program(dir.path, "pelmo memo T.DBF 3 --edit", &out, &err);
  ::unsetenv("VISUAL");
  EXPECT_EQ(edited, 0) << err;
  EXPECT_NE(err.find("the text is unchanged"), std::string::npos) << err;
  EXPECT_LT(std::stoll(read_file_bytes(dir.file("edited-size"))), 100000) << "the editor was given the hole";
  // Data at the very end makes the hole part of the text, which then runs
  // past the longest text that is read: refused, with nothing read whole.
  {
    std::fstream f(dbt, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((int64_t{3} << 30) - 1);
    f.write("#", 1);
  }
  ASSERT_EQ(::setenv("VISUAL", "true", 1), 0);
  const int refused = run_program(dir.path, "pelmo memo T.DBF 3 --edit", &out, &err);
  ::unsetenv("VISUAL");
  EXPECT_EQ(refused, 1) << err;
  EXPECT_NE(err.find("runs past 2 GiB without an end mark"), std::string::npos) << err;
}

}  // namespace
