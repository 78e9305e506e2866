// The pack built beside the table and renamed over it: the bytes of a pack in
// place, the old table's mode, and after a failure the old table as it was
// and nothing left beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "db/table.h"
#include "host/fault.h"
#include "host/file_lock.h"
#include "host/file_replace.h"
#include "jobs/open_pair.h"
#include "jobs/pack.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace {

struct PackBeside : ::testing::Test {
  TempDir dir;
  std::string table = dir.file("T.DBF");
  void SetUp() override {
    fault_reset();
    ASSERT_EQ(sample_build(table.c_str(), sample_generate(500, 3, SAMPLE_MEMO_MIXED)), 0);
  }
  void TearDown() override { fault_reset(); }
  // Pack beside; the table handle closed afterwards.
  JobStop pack(int32_t* kept) {
    DbTable t{};
    EXPECT_EQ(db_open(table.c_str(), &t), DB_OK);
    HostFileId like{};
    EXPECT_EQ(host_name_id(table.c_str(), &like), 1);
    HostFileStamp read{};
    EXPECT_EQ(host_file_stamp(db_fd(&t), &read), 1);
    JobStop stop = job_pack_beside(table.c_str(), &t, like, read, kept);
    db_close(&t);
    return stop;
  }
  int files() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) n += e.is_regular_file();
    return n;
  }
};

TEST_F(PackBeside, LeavesTheBytesOfAPackInPlaceWithTheOldMode) {
  const std::string in_place = dir.file("IN.DBF");
  std::filesystem::copy_file(table, in_place);
  DbTable t{};
  ASSERT_EQ(db_open(in_place.c_str(), &t), DB_OK);
  ASSERT_EQ(db_pack(&t), DB_OK);
  ASSERT_EQ(db_close(&t), DB_OK);
  ASSERT_EQ(chmod(table.c_str(), 0640), 0);

  int32_t kept = 0;
  EXPECT_EQ(pack(&kept).code, JOB_OK);
  EXPECT_EQ(kept, 2 + 500 - 500 / 3);
  EXPECT_EQ(read_file_bytes(table), read_file_bytes(in_place));
  struct stat st {};
  ASSERT_EQ(stat(table.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(files(), 3) << "the table, its memo file and the packed copy made in place";
}

TEST_F(PackBeside, AFailureLeavesTheOldTableAndNothingBesideIt) {
  const std::string before = read_file_bytes(table);
  const struct {
    const char* what;
    FaultOp op;
    int nth;
    int code;
  } cases[] = {
      {"the journal cannot be made", FAULT_OPEN, 1, JOB_TABLE_NOT_REPLACED},
      {"the new file cannot be made", FAULT_OPEN, 2, JOB_TABLE_NOT_REPLACED},
      {"the journal cannot be written", FAULT_WRITE, 2, JOB_TABLE_NOT_REPLACED},
      {"a record cannot be read", FAULT_READ, 3, JOB_RECORD_FAILED},
      // Why the fourth: the journal's two lines and the new header come first.
      {"the new file cannot be written", FAULT_WRITE, 4, JOB_RECORD_FAILED},
  };
  for (const auto& c : cases) {
    DbTable t{};
    ASSERT_EQ(db_open(table.c_str(), &t), DB_OK);
    HostFileId like{};
    ASSERT_EQ(host_name_id(table.c_str(), &like), 1);
    HostFileStamp read{};
    ASSERT_EQ(host_file_stamp(db_fd(&t), &read), 1);
    fault_reset();
    fault_arm(c.op, c.nth);
    int32_t kept = 0;
    JobStop stop = job_pack_beside(table.c_str(), &t, like, read, &kept);
    fault_reset();
    db_close(&t);
    EXPECT_EQ(stop.code, c.code) << c.what;
    EXPECT_TRUE(read_file_bytes(table) == before) << c.what << ": the table changed";
    EXPECT_EQ(files(), 2) << c.what << ": something was left beside the table";
  }
}

// A writer that takes no lock (a DOS program in an emulator) writes the
// table after it was read: the packed table would lose that write, so it is
// not put in place.
TEST_F(PackBeside, ATableChangedAfterItWasReadIsLeftAsTheWriterLeftIt) {
  DbTable t{};
  ASSERT_EQ(db_open(table.c_str(), &t), DB_OK);
  HostFileId like{};
  ASSERT_EQ(host_name_id(table.c_str(), &like), 1);
  HostFileStamp read{};
  ASSERT_EQ(host_file_stamp(db_fd(&t), &read), 1);
  std::string changed = read_file_bytes(table);
  changed.insert(changed.size() - 1, std::string(194, ' '));
  write_file_bytes(table, changed);
  int32_t kept = 0;
  JobStop stop = job_pack_beside(table.c_str(), &t, like, read, &kept);
  db_close(&t);
  EXPECT_EQ(stop.code, JOB_TABLE_CHANGED);
  EXPECT_TRUE(read_file_bytes(table) == changed);
  EXPECT_EQ(files(), 2) << "the packed table was left beside the table";
}

TEST_F(PackBeside, ATableCutShortIsNotPacked) {
  std::string bytes = read_file_bytes(table);
  write_file_bytes(table, bytes.substr(0, bytes.size() - 300));
  const std::string before = read_file_bytes(table);
  int32_t kept = 0;
  JobStop stop = pack(&kept);
  EXPECT_EQ(stop.code, JOB_RECORD_FAILED);
  EXPECT_EQ(read_file_bytes(table), before);
  EXPECT_EQ(files(), 2);
}

// The whole run as pelmo makes it, on both files opened as a job opens them:
// a check that refuses writes nothing, and whatever the answer both handles
// are closed afterwards.
TEST_F(PackBeside, TheRunChecksPacksAndClosesBothFiles) {
  const std::string other = dir.file("OTHER.DBF");
  const std::string before = read_file_bytes(table);
  const struct {
    const char* what;
    bool replaced;  // the name holds another file by the time of the run
    int code;
  } cases[] = {
      {"the name holds another file than the one opened", true, JOB_TABLE_NOT_OWN},
      {"the name holds the file opened", false, JOB_OK},
  };
  for (const auto& c : cases) {
    DbTable t{};
    DbMemo m{};
    ASSERT_EQ(job_open_existing(table.c_str(), &t, &m), JOB_OK) << c.what;
    if (c.replaced) {
      std::filesystem::rename(table, other);
      write_file_bytes(table, before);
    }
    int32_t kept = -1;
    const JobStop stop = job_pack_run_beside(table.c_str(), &t, &m, &kept);
    EXPECT_EQ(stop.code, c.code) << c.what;
    EXPECT_FALSE(db_is_open(&t)) << c.what << ": the table is left open";
    EXPECT_FALSE(dbt_is_open(&m)) << c.what << ": the memo file is left open";
    if (c.replaced) {
      EXPECT_EQ(kept, 0) << c.what;
      EXPECT_TRUE(read_file_bytes(table) == before) << c.what << ": the file at the name changed";
      EXPECT_TRUE(read_file_bytes(other) == before) << c.what << ": the file opened changed";
      std::filesystem::remove(other);
    } else {
      EXPECT_EQ(kept, 2 + 500 - 500 / 3) << c.what;
      EXPECT_LT(read_file_bytes(table).size(), before.size()) << c.what << ": not packed";
    }
    EXPECT_EQ(files(), 2) << c.what << ": something was left beside the table";
  }
}

}  // namespace
