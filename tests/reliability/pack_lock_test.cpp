// pelmo pack holds the table from its open to the end of its replacement:
// a writer or a reader that comes at any of its steps, the packed table
// already in place included, is refused as in use; one that waits for the
// lock writes into the packed table once the pack is done, which keeps it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/pair_replace.h"
#include "host/file_lock.h"
#include "step_run.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace {

const std::string PELMO = std::string(PELMO_BIN_DIR) + "/pelmo";
const std::string STEPPED = std::string(PELMO_BIN_DIR) + "/pelmo_stepped";

// The records the header of the table at path counts.
uint32_t count_of(const std::string& path) {
  const std::string t = read_file_bytes(path);
  if (t.size() < 8) return 0;
  return static_cast<uint32_t>(static_cast<unsigned char>(t[4])) |
         static_cast<uint32_t>(static_cast<unsigned char>(t[5])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(t[6])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(t[7])) << 24;
}

struct PackLock : ::testing::Test {
  TempDir dir;
  std::string dbf = dir.file("D.DBF");
  uint32_t packed_count = 0;
  void SetUp() override {
    if (!std::filesystem::exists(STEPPED)) GTEST_SKIP() << "pelmo is not built";
    write_file_bytes(dir.file("NEWFILE.TXT"), "a file to catalogue\n");
    reset();
    ASSERT_EQ(step_run({PELMO, "pack", "D.DBF"}, dir.path), 0);
    packed_count = count_of(dbf);
    reset();
    ASSERT_LT(packed_count, count_of(dbf)) << "the pack removes records";
  }
  void reset() {
    std::filesystem::remove(dbf);
    std::filesystem::remove(dir.file("D.DBT"));
    ASSERT_EQ(sample_build_generated(dbf.c_str(), 30, 3, SAMPLE_MEMO_MIXED, 21), 0);
  }
};

const char* const PACK_STEPS[] = {DB_PAIR_STEP_BEGUN, DB_PAIR_STEP_READY, DB_PAIR_STEP_TABLE_PUT};

TEST_F(PackLock, AProgramThatComesWhileThePackWorksIsRefusedAsInUse) {
  const std::vector<std::vector<std::string>> comers = {
      {"add", "D.DBF", "NEWFILE.TXT"},
      {"mark", "D.DBF", "3"},
      {"show", "D.DBF"},
  };
  for (const char* step : PACK_STEPS) {
    SCOPED_TRACE(step);
    for (const auto& comer : comers) {
      SCOPED_TRACE(comer[0]);
      reset();
      Started r = step_start({STEPPED, "pack", "D.DBF"}, dir.path, step);
      ASSERT_TRUE(step_stopped(&r)) << read_file_bytes(r.err);
      expect_refused_as_in_use(PELMO, comer, dir.path);
      step_go_on(&r);
      EXPECT_EQ(step_finish(&r), 0) << read_file_bytes(r.err);
      EXPECT_EQ(count_of(dbf), packed_count) << "the pack's result changed";
    }
  }
}

TEST_F(PackLock, AWriterThatWaitsWritesIntoThePackedTable) {
  for (const char* step : PACK_STEPS) {
    SCOPED_TRACE(step);
    reset();
    Started r = step_start({STEPPED, "pack", "D.DBF"}, dir.path, step);
    ASSERT_TRUE(step_stopped(&r)) << read_file_bytes(r.err);
    Started add = step_start({STEPPED, "add", "--wait", "60", "D.DBF", "NEWFILE.TXT"}, dir.path, HOST_LOCK_STEP_WAITING);
    ASSERT_TRUE(step_stopped(&add)) << "add did not come to wait for the lock: " << read_file_bytes(add.err);
    step_go_on(&add);
    step_go_on(&r);
    EXPECT_EQ(step_finish(&r), 0) << read_file_bytes(r.err);
    EXPECT_EQ(step_finish(&add), 0) << read_file_bytes(add.err);
    EXPECT_EQ(count_of(dbf), packed_count + 1) << "the record added after the pack is not in the packed table";
    std::string err;
    EXPECT_EQ(step_run({PELMO, "check", "D.DBF"}, dir.path, &err), 0) << err;
    EXPECT_FALSE(std::filesystem::exists(dbf + ".journal") || std::filesystem::exists(dbf + ".replacing"));
  }
}

}  // namespace
