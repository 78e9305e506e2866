// pelmo pack killed at random moments (SIGKILL) of its work, from the moment
// it has locked the table (step_run.h: KillSpan), and at each of the steps
// it passes: the table's name holds the old table or the packed one, byte
// for byte, after every kill (the packed one when the run ended first), the
// memo file is never touched, and once the next program has opened the
// database nothing of the pack is left beside it (no work file, no journal).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/pair_replace.h"
#include "db/settle.h"
#include "rel_support.h"
#include "step_run.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace {

const std::string PELMO = std::string(PELMO_BIN_DIR) + "/pelmo_stepped";
const std::string PELMO_PLAIN = std::string(PELMO_BIN_DIR) + "/pelmo";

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

  const std::set<std::string> names = {"ORIG.DBF", "ORIG.DBT", "WORK.DBF", "WORK.DBT"};
  std::mt19937 rng(20261222);
  int killed = 0, old_left = 0, new_left = 0, journals = 0;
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
    // The next program that opens the database settles what the kill left.
    journals += std::filesystem::exists(table + ".journal");
    std::string err;
    EXPECT_EQ(step_run({PELMO_PLAIN, "check", table}, dir.path, &err), 0) << "the check after the kill: " << err;
    EXPECT_TRUE(read_file_bytes(table) == now) << "the check changed the table";
    const std::set<std::string> after = names_in(dir.path, HIDDEN_COUNT);
    EXPECT_EQ(after, names) << "beside the database:" << listed(after);
    if (HasFailure()) {
      ++rounds;
      break;
    }
  }
  EXPECT_TRUE(read_file_bytes(memo) == memo_bytes) << "the memo file changed";
  std::printf(
      "[ kill   ] %d of %d runs killed: %d left the old table, %d the packed one, %d a journal that the check "
      "settled\n",
      killed, rounds, old_left, new_left, journals);
  EXPECT_EQ(killed, KILLS) << "runs ended by the kill, of " << rounds;
}

// What a reader sees of the database in dir: the export of every record,
// the marked ones too, with their memo texts; and the status of the export.
std::string exported(const std::string& dir, int* status) {
  Started r = step_start({PELMO_PLAIN, "export", "D.DBF", "--format", "csv", "--deleted", "-o", "-"}, dir, "");
  *status = step_finish(&r);
  return read_file_bytes(r.out);
}

// Killed at every step it passes (its own and the pair replacement's), the
// pack leaves, once a reader has opened the database, the old table or the
// packed one beside the memo file as it was, and nothing else.
TEST(KillPelmoPack, KilledAtEveryStepAReaderFindsTheOldTableOrThePackedOneAndNothingBeside) {
  if (!std::filesystem::exists(PELMO)) GTEST_SKIP() << "pelmo is not built";
  TempDir dir;
  const std::string dbf = dir.file("D.DBF"), dbt = dir.file("D.DBT");
  auto reset = [&] {
    for (const std::string& n : names_in(dir.path, HIDDEN_COUNT)) std::filesystem::remove(dir.file(n));
    ASSERT_EQ(sample_build_generated(dbf.c_str(), 30, 4, SAMPLE_MEMO_MIXED, 5), 0);
  };
  reset();
  const std::string old_table = read_file_bytes(dbf), memo = read_file_bytes(dbt);
  const std::set<std::string> names = names_in(dir.path, HIDDEN_COUNT);
  int status = -1;
  const std::string old_view = exported(dir.path, &status);
  ASSERT_EQ(status, 0);
  const std::string log = dir.file(".steps");
  Started whole = step_start({PELMO, "pack", "D.DBF"}, dir.path, "", log);
  ASSERT_EQ(step_finish(&whole), 0) << read_file_bytes(whole.err);
  const std::vector<std::string> steps = lines_of(read_file_bytes(log));
  const std::string packed = read_file_bytes(dbf);
  const std::string new_view = exported(dir.path, &status);
  ASSERT_EQ(status, 0);
  ASSERT_NE(new_view, old_view) << "the pack removed no record";
  std::string passed;
  for (const std::string& step : steps) passed += (passed.empty() ? "" : ", ") + step;
  std::printf("[ steps  ] pelmo pack: %s\n", passed.c_str());
  int old_seen = 0, new_seen = 0;
  for (const std::string& step : steps) {
    SCOPED_TRACE("killed at " + step);
    reset();
    Started r = step_start({PELMO, "pack", "D.DBF"}, dir.path, step);
    ASSERT_TRUE(step_stopped(&r)) << "the pack did not reach its step: " << read_file_bytes(r.err);
    step_kill(&r);
    const std::string view = exported(dir.path, &status);
    EXPECT_EQ(status, 0) << "the reader after the kill";
    const std::string now = read_file_bytes(dbf);
    const bool is_old = view == old_view && now == old_table, is_new = view == new_view && now == packed;
    EXPECT_TRUE(is_old || is_new) << "the reader sees neither the old table nor the packed one";
    EXPECT_TRUE(read_file_bytes(dbt) == memo) << "the memo file changed";
    const std::set<std::string> after = names_in(dir.path, HIDDEN_COUNT);
    EXPECT_EQ(after, names) << "beside the database:" << listed(after);
    old_seen += is_old;
    new_seen += is_new;
    if (HasFailure()) return;
  }
  for (const char* step : {DB_PAIR_STEP_BEGUN, DB_PAIR_STEP_READY, DB_PAIR_STEP_TABLE_PUT, DB_PAIR_STEP_ENDED})
    EXPECT_TRUE(std::find(steps.begin(), steps.end(), step) != steps.end()) << "the pack does not pass " << step;
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
}

}  // namespace
