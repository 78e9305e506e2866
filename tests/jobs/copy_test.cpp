// The compacting copy's record loop in steps, without any screen: however
// the loop is sliced, the target is the same, and a transfer that fails stops
// the copy after the records before it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "jobs/copy.h"
#include "jobs/job_codes.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace {

struct CopyFiles {
  std::string table, memo, work;
  int steps = 0;
  int32_t copied = 0;
  int status = -1;
  JobStop stop;
};

class CopySteps : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    // The work file goes into the current directory.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(old_cwd_.c_str()), 0); }

  // Copy source into a new target of that name, slice records per step.
  CopyFiles copy(const std::string& source, const std::string& target, int32_t slice) {
    DbTable s{}, t{};
    DbMemo sm{}, tm{};
    CopyFiles out;
    int32_t count = 0;
    EXPECT_EQ(job_copy_open(source.c_str(), target.c_str(), &s, &sm, &t, &tm, &count), JOB_OK);
    CopyRun run;
    EXPECT_EQ(job_copy_begin(&run, &s, &sm, &t, &tm, count), JOB_OK);
    do {
      out.status = job_copy_step(&run, slice);
      ++out.steps;
    } while (out.status == COPY_MORE);
    out.copied = run.copied;
    out.stop = run.stop;
    EXPECT_EQ(run.work_fd, -1) << "the work file is closed when the copy ends or stops";
    db_close(&s);
    dbt_close(&sm);
    db_close(&t);
    dbt_close(&tm);
    out.table = read_file_bytes(target);
    out.memo = read_file_bytes(name_memo_of(target.c_str()));
    out.work = read_file_bytes(dir.file(COPY_WORK_FILE));
    return out;
  }

  TempDir dir;

 private:
  std::string old_cwd_;
};

TEST_F(CopySteps, AnySliceGivesTheSameTarget) {
  std::string source = dir.file("SRC.DBF");
  ASSERT_EQ(sample_build(source.c_str(), sample_generate(40, 3, SAMPLE_MEMO_MIXED)), 0);
  // 40 file records, every third marked: 27 copied, the caption and help
  // records besides.
  CopyFiles whole = copy(source, dir.file("ALL.DBF"), 1000);
  ASSERT_EQ(whole.status, COPY_DONE);
  EXPECT_EQ(whole.steps, 1);
  EXPECT_EQ(whole.copied, 29);
  EXPECT_EQ(whole.table.size(), static_cast<size_t>(LAYOUT_HEADER_LENGTH + 29 * LAYOUT_RECORD_LENGTH + 1));
  for (int32_t slice : {1, 2, 7, 42}) {
    CopyFiles sliced = copy(source, dir.file("S" + std::to_string(slice) + ".DBF"), slice);
    EXPECT_EQ(sliced.status, COPY_DONE) << slice;
    EXPECT_EQ(sliced.steps, (42 + slice - 1) / slice) << "42 source records, " << slice << " a step";
    EXPECT_EQ(sliced.table, whole.table) << slice;
    EXPECT_EQ(sliced.memo, whole.memo) << slice;
    EXPECT_EQ(sliced.work, whole.work) << slice;
  }
}

void note_progress(void* seen, int32_t done, int32_t count) {
  static_cast<std::vector<std::pair<int32_t, int32_t>>*>(seen)->push_back({done, count});
}

TEST_F(CopySteps, TheWholeRunGivesTheSteppedTargetReportsEachSliceAndClosesEverything) {
  std::string source = dir.file("SRC.DBF");
  ASSERT_EQ(sample_build(source.c_str(), sample_generate(40, 3, SAMPLE_MEMO_MIXED)), 0);
  CopyFiles stepped = copy(source, dir.file("STEP.DBF"), 1000);
  ASSERT_EQ(stepped.status, COPY_DONE);

  DbTable s{}, t{};
  DbMemo sm{}, tm{};
  std::vector<std::pair<int32_t, int32_t>> seen;
  const std::string target = dir.file("RUN.DBF");
  const CopyOutcome out = job_copy_run(source.c_str(), target.c_str(), &s, &sm, &t, &tm, 10, note_progress, &seen);
  EXPECT_EQ(out.code, JOB_OK);
  EXPECT_EQ(out.status, COPY_DONE);
  EXPECT_EQ(out.closed, DB_OK);
  EXPECT_EQ(out.count, 42);
  const std::vector<std::pair<int32_t, int32_t>> slices = {{10, 42}, {20, 42}, {30, 42}, {40, 42}, {42, 42}};
  EXPECT_EQ(seen, slices);
  EXPECT_FALSE(db_is_open(&s) || dbt_is_open(&sm) || db_is_open(&t) || dbt_is_open(&tm)) << "all four closed";
  EXPECT_TRUE(read_file_bytes(target) == stepped.table);
  EXPECT_TRUE(read_file_bytes(name_memo_of(target.c_str())) == stepped.memo);

  // A run refused at the open reports nothing and copies nothing.
  seen.clear();
  const CopyOutcome taken = job_copy_run(source.c_str(), target.c_str(), &s, &sm, &t, &tm, 10, note_progress, &seen);
  EXPECT_EQ(taken.code, JOB_TABLE_NOT_MADE);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(read_file_bytes(target) == stepped.table) << "the existing target is left as it was";
}

TEST_F(CopySteps, ABlankMemoPointerStopsTheCopyAfterTheRecordsBeforeIt) {
  SampleDb db = sample_generate(6, 0, SAMPLE_MEMO_MIXED);
  db.records[3].blank_sourcelist = true;  // record 6
  std::string source = dir.file("SRC.DBF");
  ASSERT_EQ(sample_build(source.c_str(), db), 0);
  CopyFiles out = copy(source, dir.file("DST.DBF"), 2);
  EXPECT_EQ(out.status, COPY_STOPPED);
  EXPECT_EQ(out.stop.code, JOB_TRANSFER_FAILED);
  EXPECT_EQ(out.stop.record, DB_ERR_BLOCK);
  EXPECT_EQ(out.copied, 5) << "records 1 to 5";
  EXPECT_EQ(out.table.size(), static_cast<size_t>(LAYOUT_HEADER_LENGTH + 5 * LAYOUT_RECORD_LENGTH + 1));
}

TEST_F(CopySteps, AWorkFileThatIsNoPlainFileStopsTheCopyBeforeAnyRecord) {
  std::string source = dir.file("SRC.DBF");
  ASSERT_EQ(sample_build(source.c_str(), sample_generate(3, 0, SAMPLE_MEMO_MIXED)), 0);
  ASSERT_EQ(symlink("elsewhere", dir.file(COPY_WORK_FILE).c_str()), 0);
  DbTable s{}, t{};
  DbMemo sm{}, tm{};
  int32_t count = 0;
  ASSERT_EQ(job_copy_open(source.c_str(), dir.file("DST.DBF").c_str(), &s, &sm, &t, &tm, &count), JOB_OK);
  CopyRun run;
  EXPECT_EQ(job_copy_begin(&run, &s, &sm, &t, &tm, count), JOB_WORK_FILE_UNWRITABLE);
  EXPECT_EQ(run.stop.code, JOB_WORK_FILE_UNWRITABLE);
  EXPECT_EQ(run.stop.record, DB_ERR_OPEN);
  EXPECT_EQ(db_reccount(&t), 0);
  db_close(&s);
  dbt_close(&sm);
  db_close(&t);
  dbt_close(&tm);
}

}  // namespace
