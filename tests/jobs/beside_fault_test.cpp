// The jobs that build a new file beside the old one and rename it into place
// (pack, the compacting copy), under every single fault of the operations a
// safe replacement rests on: the nth lock call, sync, change of the
// permission bits or rename failing, for n = 1, 2, ... until the run no
// longer reaches it.  Each run ends with the old files as they were and
// nothing beside them, reported as a failure, or with the new ones whole in
// their place, reported as done; and each of those operations is met, so
// that none of them is made past the seam (the syncs that make a result
// reported done outlast a power cut among them).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/memo.h"
#include "db/table.h"
#include "host/fault.h"
#include "jobs/copy.h"
#include "jobs/open_pair.h"
#include "jobs/pack.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace {

constexpr FaultOp kReplaceOps[] = {FAULT_LOCK, FAULT_SYNC, FAULT_MODE, FAULT_RENAME};

// The regular files of dir, by name, with their bytes.
std::map<std::string, std::string> files_of(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().filename().string()] = read_file_bytes(e.path().string());
  return out;
}

// How one run ended: done (the job said so) or not.
using JobRun = std::function<bool()>;

// Sweep the faults of kReplaceOps over run, with prepare() before each; the
// folder must hold `before` after every failed run and `after` after every
// done one.  Returns the operations that fired at least once.
std::set<FaultOp> sweep(const char* job, const std::string& dir, const std::function<void()>& prepare,
                        const JobRun& run, const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
  std::set<FaultOp> fired_ops;
  for (FaultOp op : kReplaceOps) {
    for (int nth = 1;; ++nth) {
      if (nth == 1000) {
        ADD_FAILURE() << job << ": the " << fault_op_name(op) << " fault still fires at call 1000";
        break;
      }
      prepare();
      fault_reset();
      fault_arm(op, nth);
      const bool done = run();
      const bool fired = fault_fired();
      fault_reset();
      const std::string at = std::string(job) + ", " + fault_op_name(op) + " #" + std::to_string(nth);
      const auto now = files_of(dir);
      if (!fired) {
        EXPECT_TRUE(done) << at << " (never fired): the run did not complete";
        EXPECT_TRUE(now == after) << at << " (never fired): the new files are not in place";
        break;
      }
      fired_ops.insert(op);
      // Why a fault may still end done: a failing sync of the directory
      // after the rename does not count, the files are in place.
      if (done) {
        EXPECT_TRUE(now == after) << at << ": reported done, but the new files are not in place whole";
      } else {
        EXPECT_TRUE(now == before) << at << ": reported failed, but the old files changed or something is left";
      }
    }
  }
  return fired_ops;
}

std::string names_of(const std::set<FaultOp>& ops) {
  std::string s;
  for (FaultOp op : ops) s += std::string(s.empty() ? "" : ", ") + fault_op_name(op);
  return s;
}

struct BesideFaults : ::testing::Test {
  TempDir dir;
  std::string table = dir.file("T.DBF"), memo = dir.file("T.DBT");
  std::string table_bytes, memo_bytes;
  void SetUp() override {
    fault_reset();
    ASSERT_EQ(sample_build(table.c_str(), sample_generate(60, 3, SAMPLE_MEMO_MIXED)), 0);
    table_bytes = read_file_bytes(table);
    memo_bytes = read_file_bytes(memo);
  }
  void TearDown() override { fault_reset(); }
  void put_back() {
    for (const auto& [name, bytes] : files_of(dir.path))
      if (name != "T.DBF" && name != "T.DBT") std::filesystem::remove(dir.file(name));
    write_file_bytes(table, table_bytes);
    write_file_bytes(memo, memo_bytes);
  }
};

TEST_F(BesideFaults, PackEndsWithTheOldTableOrThePackedOne) {
  const JobRun pack = [&] {
    DbTable t{};
    DbMemo m{};
    if (job_open_existing(table.c_str(), &t, &m) != JOB_OK) return false;
    int32_t kept = 0;
    return job_pack_run_beside(table.c_str(), &t, &m, &kept).code == JOB_OK;
  };
  const auto before = files_of(dir.path);
  ASSERT_TRUE(pack());
  const auto after = files_of(dir.path);
  ASSERT_LT(after.at("T.DBF").size(), table_bytes.size()) << "the clean run packs";
  const std::set<FaultOp> fired = sweep(
      "pack", dir.path, [&] { put_back(); }, pack, before, after);
  EXPECT_EQ(names_of(fired), "sync, rename, mode, lock");
}

TEST_F(BesideFaults, TheCompactingCopyEndsWithNoTargetOrAWholeOne) {
  const std::string target = dir.file("C.DBF");
  const JobRun copy = [&] {
    DbTable t{}, tt{};
    DbMemo m{}, tm{};
    const CopyOutcome out = job_copy_run_beside(table.c_str(), target.c_str(), &t, &m, &tt, &tm, 25, nullptr, nullptr);
    return out.code == JOB_OK && out.status == COPY_DONE && out.closed == DB_OK && out.placed;
  };
  const auto before = files_of(dir.path);
  ASSERT_TRUE(copy());
  const auto after = files_of(dir.path);
  ASSERT_EQ(after.size(), 4u) << "the clean run makes the target's two files";
  const std::set<FaultOp> fired = sweep(
      "compact", dir.path, [&] { put_back(); }, copy, before, after);
  EXPECT_EQ(names_of(fired), "sync, rename, mode, lock");
}

// The order that makes a copy reported done durable: both files forced to
// the disk before the first of them is named, the directory after the last.
TEST_F(BesideFaults, TheCompactingCopyForcesItsFilesBeforeItNamesThem) {
  const std::string target = dir.file("C.DBF");
  auto copy = [&] {
    DbTable t{}, tt{};
    DbMemo m{}, tm{};
    return job_copy_run_beside(table.c_str(), target.c_str(), &t, &m, &tt, &tm, 25, nullptr, nullptr);
  };
  fault_reset();
  const CopyOutcome clean = copy();
  ASSERT_TRUE(clean.placed);
  EXPECT_EQ(fault_calls(FAULT_SYNC), 5)
      << "the table, the memo file, the journal that names them and its directory, then the directory";
  EXPECT_EQ(fault_calls(FAULT_RENAME), 2);

  put_back();
  fault_reset();
  fault_arm(FAULT_RENAME, 1);
  const CopyOutcome unnamed = copy();
  EXPECT_FALSE(unnamed.placed);
  EXPECT_EQ(fault_calls(FAULT_SYNC), 4)
      << "the files and the journal are forced before the first rename, the directory only after both";

  // A sync the system cannot confirm (the table, the memo file, the
  // journal): no name is given, nothing is left, and the outcome says which
  // step failed.
  for (int nth : {1, 2, 3}) {
    SCOPED_TRACE(nth);
    put_back();
    const auto before = files_of(dir.path);
    fault_reset();
    fault_arm(FAULT_SYNC, nth);
    const CopyOutcome out = copy();
    EXPECT_TRUE(fault_fired());
    EXPECT_EQ(out.status, COPY_DONE) << "every record was copied";
    EXPECT_EQ(out.forced, DB_ERR_IO);
    EXPECT_FALSE(out.placed);
    EXPECT_EQ(fault_calls(FAULT_RENAME), 0) << "a file was named after its sync failed";
    EXPECT_TRUE(files_of(dir.path) == before) << "the failed copy left a file";
  }
}

}  // namespace
