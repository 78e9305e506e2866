// The locks the jobs hold on a table: a reader beside readers, a writer
// alone; a job that cannot have its lock writes nothing and says the table is
// in use; a table to write in place is never reached through a symbolic
// link; delete-all holds its lock from the reading of the captions to the
// renames, and a caption set behind it by a program that takes no lock stops
// it; two copies never share the work file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "host/fault.h"
#include "host/file.h"
#include "host/file_lock.h"
#include "jobs/copy.h"
#include "jobs/job_codes.h"
#include "jobs/new_database.h"
#include "jobs/open_pair.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace {

struct TableLocks : ::testing::Test {
  TempDir dir;
  std::string table = dir.file("T.DBF");
  std::string memo = dir.file("T.DBT");
  int holder = -1;
  void SetUp() override {
    fault_reset();
    ASSERT_EQ(sample_build(table.c_str(), sample_generate(6, 2, SAMPLE_MEMO_MIXED)), 0);
  }
  void TearDown() override {
    if (holder >= 0) host_file_close(holder);
  }
  // Another program's lock on the table (another open file description).
  void hold(HostLockKind kind) {
    holder = host_file_open_rw(table.c_str());
    ASSERT_EQ(host_lock_fd(holder, kind, 0), HOST_LOCK_TAKEN);
  }
  std::string both() const { return read_file_bytes(table) + read_file_bytes(memo); }
};

TEST_F(TableLocks, AReaderSharesAWriterIsAlone) {
  struct Case {
    HostLockKind held;
    JobTableUse use;
    int expected;
  };
  const Case cases[] = {
      {HOST_LOCK_SHARED, JOB_TABLE_READ, JOB_OK},
      {HOST_LOCK_SHARED, JOB_TABLE_WRITE, JOB_TABLE_IN_USE},
      {HOST_LOCK_EXCLUSIVE, JOB_TABLE_READ, JOB_TABLE_IN_USE},
      {HOST_LOCK_EXCLUSIVE, JOB_TABLE_WRITE, JOB_TABLE_IN_USE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "held " << c.held << ", use " << c.use);
    hold(c.held);
    DbTable t{};
    DbMemo m{};
    EXPECT_EQ(job_open_existing(table.c_str(), &t, &m, c.use), c.expected);
    EXPECT_EQ(db_is_open(&t), c.expected == JOB_OK);
    db_close(&t);
    dbt_close(&m);
    host_file_close(holder);
    holder = -1;
  }
  // While a job has the table open for writing, no other may have it.
  DbTable t{};
  DbMemo m{};
  ASSERT_EQ(job_open_existing(table.c_str(), &t, &m, JOB_TABLE_WRITE), JOB_OK);
  int other = host_file_open_read(table.c_str());
  EXPECT_EQ(host_lock_fd(other, HOST_LOCK_SHARED, 0), HOST_LOCK_BUSY);
  db_close(&t);
  dbt_close(&m);
  EXPECT_EQ(host_lock_fd(other, HOST_LOCK_SHARED, 0), HOST_LOCK_TAKEN);
  host_file_close(other);
}

TEST_F(TableLocks, ATableToWriteIsNeverReachedThroughASymbolicLink) {
  const std::string link = dir.file("L.DBF");
  ASSERT_EQ(::symlink(table.c_str(), link.c_str()), 0);
  ASSERT_EQ(::symlink(memo.c_str(), dir.file("L.DBT").c_str()), 0);
  DbTable t{};
  DbMemo m{};
  EXPECT_EQ(job_open_existing(link.c_str(), &t, &m, JOB_TABLE_WRITE), JOB_TABLE_NOT_OWN);
  EXPECT_FALSE(db_is_open(&t));
  // A reader may follow it.
  EXPECT_EQ(job_open_existing(link.c_str(), &t, &m, JOB_TABLE_READ), JOB_OK);
  db_close(&t);
  dbt_close(&m);
}

TEST_F(TableLocks, DeleteAllHoldsItsLockFromTheReadingToTheRenames) {
  DbTable t{};
  DbMemo m{};
  ASSERT_EQ(job_open_existing(table.c_str(), &t, &m), JOB_OK);
  JobOldFiles old{};
  JobCaptions kept{};
  int read = DB_OK;
  ASSERT_EQ(job_keep_old_database(table.c_str(), &t, &m, &old, &kept, &read), JOB_OK);
  ASSERT_FALSE(db_is_open(&t) || dbt_is_open(&m)) << "closed for the question";
  // Another program comes while the question is asked.
  const int other = host_file_open_rw(table.c_str());
  ASSERT_GE(other, 0);
  EXPECT_EQ(host_lock_fd(other, HOST_LOCK_SHARED, 0), HOST_LOCK_BUSY) << "the lock went with the files";
  host_file_close(other);
  EXPECT_EQ(job_write_new_database(table.c_str(), &kept, &t, &m, &old).code, JOB_OK);
  EXPECT_EQ(read_file_bytes(table).size(), 742u);
}

TEST_F(TableLocks, DeleteAllStopsWhenTheCaptionsItReadChangeBehindItsLock) {
  // Why an older time: a write in the same tick of the file system's clock
  // would leave the time as it was.
  struct stat st;
  ASSERT_EQ(::stat(table.c_str(), &st), 0);
  const struct timespec times[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec - 10, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, table.c_str(), times, 0), 0);
  DbTable t{};
  DbMemo m{};
  ASSERT_EQ(job_open_existing(table.c_str(), &t, &m), JOB_OK);
  JobOldFiles old{};
  JobCaptions kept{};
  int read = DB_OK;
  ASSERT_EQ(job_keep_old_database(table.c_str(), &t, &m, &old, &kept, &read), JOB_OK);
  // A program that takes no lock sets a caption after the reading.
  const int other = host_file_open_rw(table.c_str());
  ASSERT_GE(other, 0);
  const int64_t caption_at = LAYOUT_HEADER_LENGTH + 1 + LAYOUT_FIELD_AT[LAYOUT_FIRST_CAPTION_FIELD].offset;
  ASSERT_EQ(host_file_seek(other, caption_at, SEEK_SET), caption_at);
  ASSERT_EQ(host_file_write(other, "set behind", 10), 10);
  host_file_close(other);
  const std::string changed = both();
  EXPECT_EQ(job_write_new_database(table.c_str(), &kept, &t, &m, &old).code, JOB_TABLE_CHANGED);
  EXPECT_TRUE(both() == changed) << "the caption set behind the lock was lost";
}

TEST_F(TableLocks, DeleteAllWithoutAHeldLockTakesItAtItsStart) {
  DbTable t{};
  DbMemo m{};
  ASSERT_EQ(job_open_existing(table.c_str(), &t, &m), JOB_OK);
  JobOldFiles old{};
  ASSERT_EQ(job_check_old_files(table.c_str(), &t, &m, &old), JOB_OK);
  JobCaptions kept{};
  ASSERT_EQ(job_read_captions(&t, &kept), DB_OK);
  db_close(&t);
  dbt_close(&m);
  const std::string before = both();
  hold(HOST_LOCK_SHARED);
  EXPECT_EQ(job_write_new_database(table.c_str(), &kept, &t, &m, &old).code, JOB_TABLE_IN_USE);
  EXPECT_TRUE(both() == before) << "the database was written under another's lock";
  host_file_close(holder);
  holder = -1;
  EXPECT_EQ(job_write_new_database(table.c_str(), &kept, &t, &m, &old).code, JOB_OK);
  EXPECT_EQ(read_file_bytes(table).size(), 742u);
}

TEST_F(TableLocks, AWorkFileThatAnotherCopyHoldsStopsTheCopy) {
  char target[4096];
  std::snprintf(target, sizeof target, "%s", dir.file("N.DBF").c_str());
  std::string here;
  ASSERT_TRUE(host_current_dir(&here));
  ASSERT_EQ(::chdir(dir.path.c_str()), 0);
  write_file_bytes(dir.file(COPY_WORK_FILE), "");
  int other = host_file_open_rw(COPY_WORK_FILE);
  ASSERT_EQ(host_lock_fd(other, HOST_LOCK_EXCLUSIVE, 0), HOST_LOCK_TAKEN);
  DbTable s{}, tt{};
  DbMemo sm{}, tm{};
  int32_t count = 0;
  ASSERT_EQ(job_copy_open(table.c_str(), target, &s, &sm, &tt, &tm, &count), JOB_OK);
  CopyRun run;
  EXPECT_EQ(job_copy_begin(&run, &s, &sm, &tt, &tm, count), JOB_WORK_FILE_IN_USE);
  EXPECT_EQ(run.stop.code, JOB_WORK_FILE_IN_USE);
  db_close(&s);
  dbt_close(&sm);
  db_close(&tt);
  dbt_close(&tm);
  host_file_close(other);
  ASSERT_EQ(::chdir(here.c_str()), 0);
}

}  // namespace
