// pelmo pack killed at random moments (SIGKILL) of its work, from the moment
// it has locked the table (step_run.h: KillSpan): the table's name holds
// the old table or the packed one, byte for byte, after every kill (the
// packed one when the run ended first), and the memo file is never touched.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>

#include "db/settle.h"
#include "rel_support.h"
#include "step_run.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace {

const std::string PELMO = std::string(PELMO_BIN_DIR) + "/pelmo_stepped";

constexpr int32_t RECORDS = 60000;
// Runs go on until this many were killed part-way (a run that ends before
// its kill counts as a run, not a kill), at most MAX_ROUNDS of them.
constexpr int KILLS = 36;
constexpr int MAX_ROUNDS = 400;

// What a write to a file changes of its status: its size and its times of
// modification and of status change.
struct MemoStatus {
  off_t size;
  timespec mtime, ctime;
  bool operator==(const MemoStatus& o) const {
    return size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};
MemoStatus memo_status(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return MemoStatus{-1, {}, {}};
  return MemoStatus{st.st_size, st.st_mtim, st.st_ctim};
}

void copy_over(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// Files beside the table that a kill before the rename may leave.
int remove_leftovers(const std::string& dir) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".new") n += std::filesystem::remove(e.path()) ? 1 : 0;
  return n;
}

TEST(KillPelmoPack, EveryKillLeavesTheOldTableOrThePackedOne) {
  if (!std::filesystem::exists(PELMO)) GTEST_SKIP() << "pelmo is not built";
  TempDir dir;
  const std::string original = dir.file("ORIG.DBF"), table = dir.file("WORK.DBF");
  ASSERT_EQ(sample_build_generated(original.c_str(), RECORDS, 7, SAMPLE_MEMO_SHORT, 31), 0);
  const std::string old_bytes = read_file_bytes(original);
  const std::string memo_bytes = read_file_bytes(dir.file("ORIG.DBT"));
  copy_over(dir.file("ORIG.DBT"), dir.file("WORK.DBT"));
  // Why the status each round and the bytes once: a write to the memo file
  // moves its modification time; reading it whole every round made the test
  // minutes long on a loaded machine.
  const std::string memo = dir.file("WORK.DBT");
  const MemoStatus memo_before = memo_status(memo);

  // Why the middle one of the runs (KillSpan) and not the longest: one run
  // held up by a slow disk sync would put most kills after the end of the
  // others, and the test would run hundreds of rounds to reach its kills.
  const std::vector<std::string> args = {PELMO, "pack", table};
  KillSpan span;
  for (int i = 0; i < 3; ++i) {
    copy_over(original, table);
    ASSERT_EQ(program_timed_from(args, dir.path, DB_STEP_TABLE_LOCKED, &span), 0);
  }
  const std::string packed = read_file_bytes(table);
  ASSERT_LT(packed.size(), old_bytes.size());
  ASSERT_EQ(file_count(packed), static_cast<uint32_t>(RECORDS + 2 - RECORDS / 7));
  std::printf("[ kill   ] pelmo pack of %d records takes %.3f s\n", RECORDS + 2, kill_span(span));

  std::mt19937 rng(20261222);
  int killed = 0, old_left = 0, new_left = 0, leftovers = 0;
  int rounds = 0;
  for (; rounds < MAX_ROUNDS && killed < KILLS; ++rounds) {
    copy_over(original, table);
    std::string round;
    const KillRound k = program_killed_at_random(&rng, args, dir.path, DB_STEP_TABLE_LOCKED, &span, rounds, &round);
    SCOPED_TRACE(round);
    if (k.killed) ++killed;
    const std::string now = read_file_bytes(table);
    bool is_old = now == old_bytes, is_new = now == packed;
    if (!k.killed) {
      EXPECT_TRUE(is_new) << "a run that ended left no packed table";
    }
    old_left += is_old;
    new_left += is_new;
    EXPECT_TRUE(is_old || is_new) << "the table is neither the old one nor the packed one (" << now.size()
                                  << " bytes, count " << file_count(now) << ")";
    EXPECT_TRUE(memo_status(memo) == memo_before) << "the memo file was written";
    leftovers += remove_leftovers(dir.path);
  }
  EXPECT_TRUE(read_file_bytes(memo) == memo_bytes) << "the memo file changed";
  std::printf("[ kill   ] %d of %d runs killed: %d left the old table, %d the packed one, %d a new file beside it\n",
              killed, rounds, old_left, new_left, leftovers);
  EXPECT_EQ(killed, KILLS) << "runs ended by the kill, of " << rounds;
}

}  // namespace
