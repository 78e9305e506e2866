// The checks the jobs make before they ask, without any screen: each case
// sets up a directory and expects the code of the first check that refuses,
// and the files as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "host/fault.h"
#include "host/file.h"
#include "jobs/copy.h"
#include "jobs/job_codes.h"
#include "jobs/new_database.h"
#include "jobs/open_pair.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace {

struct Checks : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    fault_reset();
    fault_free_bytes(-1);
  }
  void TearDown() override { fault_free_bytes(-1); }
  std::string at(const std::string& name) const { return dir.file(name); }
  // A Pelmora database of two file records at name.
  void sample(const std::string& name) const {
    ASSERT_EQ(sample_build(at(name).c_str(), sample_generate(2, 0, SAMPLE_MEMO_MIXED)), 0);
  }
};

// The descriptors this process has open.
int open_descriptors() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n += e.is_symlink() ? 1 : 0;
  return n;
}

struct NameCase {
  const char* what;
  std::string name;  // relative names are taken as they are, others under the directory
  int expected;
};

TEST_F(Checks, CreateRefusesInTheFixedOrder) {
  write_file_bytes(at("OLD.DBF"), "x");
  write_file_bytes(at("MEMO.DBT"), "x");
  const NameCase cases[] = {
      {"no .DBF", "/NEW.DAT", JOB_NO_DBF},
      {"relative, .DBF missing too: .DBF first", "NEW.DAT", JOB_NO_DBF},
      {"relative", "NEW.DBF", JOB_NOT_FULL_PATH},
      {"the table exists", "/OLD.DBF", JOB_TABLE_EXISTS},
      {"its own memo name", "/NEW.DBFT", JOB_OWN_MEMO_NAME},
      {"its own memo name, lower case", "/new.dbf.txt", JOB_OWN_MEMO_NAME},
      {"the memo name exists", "/MEMO.DBF", JOB_MEMO_EXISTS},
      {"a new name", "/NEW.DBF", JOB_OK},
      {"a new name, lower case", "/new.dbf", JOB_OK},
  };
  for (const NameCase& c : cases) {
    std::string name = c.name[0] == '/' ? dir.path + c.name : c.name;
    EXPECT_EQ(job_create_check(name.data()), c.expected) << c.what << ": " << name;
  }
  EXPECT_EQ(read_file_bytes(at("MEMO.DBT")), "x");
}

TEST_F(Checks, CreateWantsMoreThanSixteenThousandFreeBytes) {
  const struct {
    int64_t free;
    int expected;
  } cases[] = {{0, JOB_NO_DISK_SPACE}, {16000, JOB_NO_DISK_SPACE}, {16001, JOB_OK}};
  for (const auto& c : cases) {
    fault_free_bytes(c.free);
    std::string name = at("NEW.DBF");
    EXPECT_EQ(job_create_check(name.data()), c.expected) << c.free << " bytes free";
  }
}

TEST_F(Checks, AnExistingDatabaseOpensOnlyWhenItIsAPelmoraPair) {
  sample("GOOD.DBF");
  sample("NOMEMO.DBF");
  ASSERT_EQ(std::remove(at("NOMEMO.DBT").c_str()), 0);
  FieldSpec other[1] = {{"NAME", 'C', 20, 0}};
  ASSERT_EQ(db_create(at("OTHER.DBF").c_str(), 1, other), DB_OK);
  write_file_bytes(at("OTHER.DBT"), std::string(512, '\0'));
  write_file_bytes(at("JUNK.DBF"), "not a table");
  ASSERT_EQ(mkdir(at("DIR.DBF").c_str(), 0755), 0);
  ASSERT_EQ(symlink(at("GOOD.DBF").c_str(), at("LINK.DBF").c_str()), 0);
  ASSERT_EQ(symlink(at("GOOD.DBT").c_str(), at("LINK.DBT").c_str()), 0);
  // Tables whose names are their own memo names.
  write_file_bytes(at("C.DBFT"), read_file_bytes(at("GOOD.DBF")));
  write_file_bytes(at("c.dbf.txt"), read_file_bytes(at("GOOD.DBF")));
  const NameCase cases[] = {
      {"no .DBF", "/GOOD.DBT", JOB_NO_DBF},
      {"relative", "GOOD.DBF", JOB_NOT_FULL_PATH},
      {"missing", "/NONE.DBF", JOB_NO_SUCH_TABLE},
      {"not a table", "/JUNK.DBF", JOB_TABLE_NOT_OPENED},
      {"a directory", "/DIR.DBF", JOB_TABLE_NOT_OWN},
      {"a symbolic link to a Pelmora table", "/LINK.DBF", JOB_TABLE_NOT_OWN},
      {"record length not 194", "/OTHER.DBF", JOB_NOT_PELMORA},
      {"memo file missing", "/NOMEMO.DBF", JOB_MEMO_NOT_OPENED},
      {"its own memo name", "/C.DBFT", JOB_OWN_MEMO_NAME},
      {"its own memo name, lower case", "/c.dbf.txt", JOB_OWN_MEMO_NAME},
      {"a Pelmora database", "/GOOD.DBF", JOB_OK},
  };
  const int before = open_descriptors();
  for (const NameCase& c : cases) {
    std::string name = c.name[0] == '/' ? dir.path + c.name : c.name;
    DbTable table{};
    DbMemo memo{};
    EXPECT_EQ(job_open_existing(name.c_str(), &table, &memo), c.expected) << c.what;
    // Open both after JOB_OK, neither after a refusal, and no descriptor
    // left behind by one.
    EXPECT_EQ(db_is_open(&table), c.expected == JOB_OK) << c.what;
    EXPECT_EQ(dbt_is_open(&memo), c.expected == JOB_OK) << c.what;
    EXPECT_EQ(open_descriptors(), before + (c.expected == JOB_OK ? 2 : 0)) << c.what;
    db_close(&table);
    dbt_close(&memo);
  }
}

// Closing a pair closes each file that is open, also after the first close
// failed, and gives the first failure; a guard closes both unless released.
TEST_F(Checks, APairIsClosedWholeAndItsFirstFailureGiven) {
  sample("GOOD.DBF");
  const std::string name = at("GOOD.DBF");
  const struct {
    const char* what;
    int failing_close;  // 0 for none
    int expected;
  } cases[] = {
      {"both close", 0, DB_OK},
      {"the table's close fails", 1, DB_ERR_IO},
      {"the memo file's close fails", 2, DB_ERR_IO},
  };
  for (const auto& c : cases) {
    DbTable table{};
    DbMemo memo{};
    ASSERT_EQ(job_open_existing(name.c_str(), &table, &memo), JOB_OK) << c.what;
    fault_reset();
    if (c.failing_close) fault_arm(FAULT_CLOSE, c.failing_close);
    EXPECT_EQ(job_close_pair(&table, &memo), c.expected) << c.what;
    EXPECT_EQ(fault_calls(FAULT_CLOSE), 2) << c.what;
    fault_reset();
    EXPECT_FALSE(db_is_open(&table) || dbt_is_open(&memo)) << c.what;
    EXPECT_EQ(job_close_pair(&table, &memo), DB_OK) << c.what << ": closed again";
    EXPECT_EQ(fault_calls(FAULT_CLOSE), 0) << c.what << ": a closed file was closed again";
  }
  for (const bool released : {false, true}) {
    DbTable table{};
    DbMemo memo{};
    ASSERT_EQ(job_open_existing(name.c_str(), &table, &memo), JOB_OK);
    {
      JobPairGuard guard(&table, &memo);
      if (released) guard.release();
    }
    EXPECT_EQ(db_is_open(&table) && dbt_is_open(&memo), released) << (released ? "released" : "not released");
    job_close_pair(&table, &memo);
  }
}

TEST_F(Checks, TheCopySourceIsOnlyTestedAndLeftClosed) {
  sample("SRC.DBF");
  std::string before = read_file_bytes(at("SRC.DBF"));
  DbTable table{};
  DbMemo memo{};
  EXPECT_EQ(job_copy_check_source(at("SRC.DBF").c_str(), &table, &memo), JOB_OK);
  EXPECT_FALSE(db_is_open(&table));
  EXPECT_FALSE(dbt_is_open(&memo));
  EXPECT_EQ(job_copy_check_source(at("NONE.DBF").c_str(), &table, &memo), JOB_NO_SUCH_TABLE);
  EXPECT_EQ(read_file_bytes(at("SRC.DBF")), before);
}

TEST_F(Checks, TheCopyTargetMustBeNewWithRoomForTheSourceAndTheSpare) {
  sample("SRC.DBF");
  write_file_bytes(at("TAKEN.DBT"), "x");
  const int64_t sizes =
      static_cast<int64_t>(read_file_bytes(at("SRC.DBF")).size() + read_file_bytes(at("SRC.DBT")).size());
  const struct {
    const char* what;
    std::string target;
    int64_t free;  // -1: measured
    int expected;
  } cases[] = {
      {"no .DBF", "/DST.DAT", -1, JOB_NO_DBF},
      {"relative", "DST.DBF", -1, JOB_NOT_FULL_PATH},
      {"the source itself", "/SRC.DBF", -1, JOB_TABLE_EXISTS},
      {"its memo name exists", "/TAKEN.DBF", -1, JOB_MEMO_EXISTS},
      {"its own memo name", "/DST.DBFT", -1, JOB_OWN_MEMO_NAME},
      {"its own memo name, lower case", "/dst.dbf.txt", -1, JOB_OWN_MEMO_NAME},
      {"exactly the source sizes and the spare free", "/DST.DBF", sizes + COPY_SPARE_BYTES, JOB_NO_DISK_SPACE},
      {"one byte more", "/DST.DBF", sizes + COPY_SPARE_BYTES + 1, JOB_OK},
  };
  for (const auto& c : cases) {
    fault_free_bytes(c.free);
    std::string target = c.target[0] == '/' ? dir.path + c.target : c.target;
    EXPECT_EQ(job_copy_check_target(at("SRC.DBF").c_str(), target.data()), c.expected) << c.what;
  }
  EXPECT_FALSE(host_path_exists(at("DST.DBF").c_str())) << "a check made the target";
}

TEST_F(Checks, TheCopyAddsTheSizesOfFilesOfGigabytesWithoutWrapping) {
  sample("SRC.DBF");
  // A memo file of 3 GB that takes no room on the disk (it has a hole).
  constexpr int64_t MEMO_SIZE = 3000000000;
  ASSERT_EQ(truncate(at("SRC.DBT").c_str(), MEMO_SIZE), 0);
  const int64_t need = static_cast<int64_t>(read_file_bytes(at("SRC.DBF")).size()) + MEMO_SIZE + COPY_SPARE_BYTES;
  const struct {
    int64_t free;
    int expected;
  } cases[] = {{1000000000, JOB_NO_DISK_SPACE}, {need, JOB_NO_DISK_SPACE}, {need + 1, JOB_OK}};
  for (const auto& c : cases) {
    fault_free_bytes(c.free);
    std::string target = at("DST.DBF");
    EXPECT_EQ(job_copy_check_target(at("SRC.DBF").c_str(), target.data()), c.expected) << c.free << " bytes free";
  }
}

TEST_F(Checks, TheCopyOpensNothingFromASourceOfTwoRecordsButLeavesTheEmptyTarget) {
  ASSERT_EQ(sample_build(at("TWO.DBF").c_str(), SampleDb{}), 0);
  DbTable table{}, target{};
  DbMemo memo{}, target_memo{};
  int32_t count = -1;
  EXPECT_EQ(job_copy_open(at("TWO.DBF").c_str(), at("DST.DBF").c_str(), &table, &memo, &target, &target_memo, &count),
            JOB_NO_FILE_RECORDS);
  EXPECT_EQ(count, 2);
  db_close(&table);
  dbt_close(&memo);
  db_close(&target);
  dbt_close(&target_memo);
  EXPECT_EQ(read_file_bytes(at("DST.DBF")).size(), static_cast<size_t>(LAYOUT_HEADER_LENGTH + 1));
  EXPECT_EQ(read_file_bytes(at("DST.DBT")).size(), 513u);
}

}  // namespace
