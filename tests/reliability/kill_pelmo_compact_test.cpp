// pelmo compact killed at each of the steps it passes (its copy's slices and
// the pair replacement's steps of a new database): once the next program
// has opened the target's name (pelmo check), there is no target or the
// whole one, the source as it was, and nothing of the copy beside them; and
// the next compact of the same names makes the whole target.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "db/pair_replace.h"
#include "jobs/copy.h"
#include "step_run.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace {

const std::string PELMO = std::string(PELMO_BIN_DIR) + "/pelmo";
const std::string STEPPED = std::string(PELMO_BIN_DIR) + "/pelmo_stepped";

TEST(KillPelmoCompact, KilledAtEveryStepTheNextCheckFindsNoTargetOrTheWholeOneAndNothingBeside) {
  if (!std::filesystem::exists(STEPPED)) GTEST_SKIP() << "pelmo is not built";
  TempDir dir;
  const std::string src = dir.file("S.DBF"), src_memo = dir.file("S.DBT");
  const std::string dst = dir.file("D.DBF"), dst_memo = dir.file("D.DBT");
  // Why 3,000 records: the copy passes its slice step (1,024 records) more
  // than once.
  ASSERT_EQ(sample_build_generated(src.c_str(), 3000, 5, SAMPLE_MEMO_MIXED, 11), 0);
  const std::string src_table = read_file_bytes(src), src_texts = read_file_bytes(src_memo);
  const std::set<std::string> old_names = names_in(dir.path, HIDDEN_COUNT);
  const std::vector<std::string> args = {STEPPED, "compact", "S.DBF", "D.DBF"};
  const std::string log = dir.file(".steps");
  Started whole = step_start(args, dir.path, "", log);
  ASSERT_EQ(step_finish(&whole), 0) << read_file_bytes(whole.err);
  const std::vector<std::string> steps = lines_of(read_file_bytes(log));
  const std::string new_table = read_file_bytes(dst), new_memo = read_file_bytes(dst_memo);
  const std::set<std::string> new_names = names_in(dir.path, HIDDEN_COUNT);
  std::string passed;
  for (const std::string& step : steps) passed += (passed.empty() ? "" : ", ") + step;
  std::printf("[ steps  ] pelmo compact: %s\n", passed.c_str());
  auto reset = [&] {
    for (const std::string& n : names_in(dir.path, HIDDEN_COUNT))
      if (n.rfind("D.", 0) == 0) std::filesystem::remove(dir.file(n));
  };
  int none_seen = 0, whole_seen = 0;
  // A step passed more than once is stopped at each time it is passed.
  for (const std::string& step : steps_numbered(steps)) {
    SCOPED_TRACE("killed at " + step);
    reset();
    Started r = step_start(args, dir.path, step);
    ASSERT_TRUE(step_stopped(&r)) << "the copy did not reach its step: " << read_file_bytes(r.err);
    step_kill(&r);
    std::string err;
    const int checked = step_run({PELMO, "check", "D.DBF"}, dir.path, &err);
    const std::set<std::string> names = names_in(dir.path, HIDDEN_COUNT);
    const bool none = names == old_names;
    const bool is_whole =
        names == new_names && read_file_bytes(dst) == new_table && read_file_bytes(dst_memo) == new_memo;
    EXPECT_TRUE(none || is_whole) << "neither no target nor the whole one:" << listed(names);
    EXPECT_EQ(checked, is_whole ? 0 : 2) << err;
    EXPECT_TRUE(read_file_bytes(src) == src_table && read_file_bytes(src_memo) == src_texts) << "the source changed";
    none_seen += none;
    whole_seen += is_whole;
    if (none) {
      // The next compact of the names makes the whole target.
      Started again = step_start({PELMO, "compact", "S.DBF", "D.DBF"}, dir.path, "");
      EXPECT_EQ(step_finish(&again), 0) << read_file_bytes(again.err);
      EXPECT_TRUE(read_file_bytes(dst) == new_table && read_file_bytes(dst_memo) == new_memo)
          << "the compact after the kill made another target";
    }
    if (HasFailure()) return;
  }
  for (const char* step : {JOB_STEP_COPY_SLICE, DB_PAIR_STEP_READY, DB_PAIR_STEP_MEMO_PUT, DB_PAIR_STEP_TABLE_PUT})
    EXPECT_TRUE(std::find(steps.begin(), steps.end(), step) != steps.end()) << "the copy does not pass " << step;
  EXPECT_GT(none_seen, 0);
  EXPECT_GT(whole_seen, 0);
}

// Killed between its two renames, the memo file has its name and the table
// not: the next compact of the same names takes that memo file back with
// the journal, instead of refusing the target as existing.
TEST(KillPelmoCompact, ACompactAfterAKillBetweenTheRenamesMakesTheTarget) {
  if (!std::filesystem::exists(STEPPED)) GTEST_SKIP() << "pelmo is not built";
  TempDir dir;
  ASSERT_EQ(sample_build_generated(dir.file("S.DBF").c_str(), 40, 5, SAMPLE_MEMO_MIXED, 12), 0);
  Started r = step_start({STEPPED, "compact", "S.DBF", "D.DBF"}, dir.path, DB_PAIR_STEP_MEMO_PUT);
  ASSERT_TRUE(step_stopped(&r)) << read_file_bytes(r.err);
  step_kill(&r);
  ASSERT_TRUE(std::filesystem::exists(dir.file("D.DBT")) && !std::filesystem::exists(dir.file("D.DBF")))
      << "the kill came elsewhere than between the renames:" << listed(names_in(dir.path, HIDDEN_COUNT));
  std::string err;
  EXPECT_EQ(step_run({PELMO, "compact", "S.DBF", "D.DBF"}, dir.path, &err), 0) << err;
  EXPECT_EQ(step_run({PELMO, "check", "D.DBF"}, dir.path, &err), 0) << err;
  EXPECT_EQ(names_in(dir.path, HIDDEN_COUNT), (std::set<std::string>{"S.DBF", "S.DBT", "D.DBF", "D.DBT"}));
}

}  // namespace
