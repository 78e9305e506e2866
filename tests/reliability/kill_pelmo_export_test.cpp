// pelmo export killed (SIGKILL) at each step it passes and at random
// moments of its work, for each output format, to a new name and over an
// existing file with --force, with files without a name and on a file
// system without them: the output's name holds what it held before (no
// file, or the old one) or the whole export, and nothing else is left in
// its directory; where the export had to write under a work name (an
// SQLite database, a file system without nameless files, the moment of a
// --force between its work name and its rename), the next export to the
// same name removes what the kill left.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/settle.h"
#include "pelmo/read/export.h"
#include "rel_support.h"
#include "step_run.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace {

const std::string PELMO = std::string(PELMO_BIN_DIR) + "/pelmo";
const std::string STEPPED = std::string(PELMO_BIN_DIR) + "/pelmo_stepped";

struct Format {
  const char* what;
  const char* out;  // the output's name in the directory out/
};

const Format FORMATS[] = {{"CSV", "X.csv"}, {"JSON Lines", "X.jsonl"}, {"SQLite", "X.sqlite"}};

struct Mode {
  const char* what;
  bool existing;    // an old file at the name, replaced with --force
  bool no_unnamed;  // the file system seems to have no files without a name
};

const Mode MODES[] = {
    {"to a new name", false, false},
    {"over an old file with --force", true, false},
    {"to a new name, without nameless files", false, true},
    {"over an old file with --force, without nameless files", true, true},
};

const char OLD_BYTES[] = "the old output, kept until the new one is whole\n";

// Every name in dir, dot names too.
std::set<std::string> all_names(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// True when name is a work name of the export to base: "." base "." PID "-"
// digits ".part" (of the process pid when pid > 0).
bool work_name_of(const std::string& name, const std::string& base, pid_t pid) {
  const std::string head = "." + base + "." + (pid > 0 ? std::to_string(pid) + "-" : "");
  return name.size() > head.size() + 5 && name.compare(0, head.size(), head) == 0 &&
         name.compare(name.size() - 5, 5, ".part") == 0;
}

// The environment of the programs started from here without nameless
// files (the stepped program reads it), for as long as it lives.
struct NoUnnamedFiles {
  explicit NoUnnamedFiles(bool on) {
    if (on) setenv("PELMO_TEST_NO_UNNAMED_FILES", "1", 1);
  }
  ~NoUnnamedFiles() { unsetenv("PELMO_TEST_NO_UNNAMED_FILES"); }
};

// One directory with a table D.DBF and the export's directory out/.
struct ExportDir {
  TempDir dir;
  std::string out_dir = dir.file("out");
  std::string base, out, old;
  ExportDir(const Format& f, int32_t records) {
    base = f.out;
    out = "out/" + base;
    EXPECT_EQ(sample_build_generated(dir.file("D.DBF").c_str(), records, 4, SAMPLE_MEMO_MIXED, 9), 0);
    std::filesystem::create_directory(out_dir);
  }
  // out/ emptied, the old file put back when there is one.
  void reset(const Mode& m) {
    for (const std::string& n : all_names(out_dir)) std::filesystem::remove(out_dir + "/" + n);
    if (m.existing) write_file_bytes(out_dir + "/" + base, OLD_BYTES);
  }
  std::vector<std::string> args(const std::string& program, const Mode& m) const {
    std::vector<std::string> a = {program, "export", "D.DBF", "-o", out};
    if (m.existing) a.push_back("--force");
    return a;
  }
};

// What a killed export left in out/: its output's name as it was or whole,
// and besides it at most work files of the killed run (only where
// work_allowed).  Then the next export to the name leaves the whole
// export and nothing else.  *old_seen and *new_seen count the outcomes.
void expect_left(ExportDir* s, const Mode& m, const std::string& whole, pid_t killed, bool work_allowed, int* old_seen,
                 int* new_seen) {
  const std::set<std::string> names = all_names(s->out_dir);
  const std::string at = s->out_dir + "/" + s->base;
  const bool present = names.count(s->base) > 0;
  const std::string now = present ? read_file_bytes(at) : "";
  const bool is_old = m.existing ? present && now == OLD_BYTES : !present;
  const bool is_new = present && now == whole;
  EXPECT_TRUE(is_old || is_new) << "the name holds neither what it held nor the whole export (" << now.size()
                                << " bytes)";
  *old_seen += is_old;
  *new_seen += is_new;
  int work = 0;
  for (const std::string& n : names) {
    if (n == s->base) continue;
    const bool is_work = work_name_of(n, s->base, killed);
    work += is_work;
    EXPECT_TRUE(is_work && work_allowed) << "left beside the output:" << listed(names);
  }
  EXPECT_LE(work, 1) << "more than one work file:" << listed(names);

  // The next export to the same name: done, or refused when the kill left
  // the whole export under a name that was free and there is no --force.
  std::string err;
  const int next = step_run(s->args(PELMO, m), s->dir.path, &err);
  if (!m.existing && present) {
    EXPECT_EQ(next, 1) << err;
    EXPECT_EQ(err, "pelmo export: " + s->out + " exists (--force replaces it)\n");
  } else {
    EXPECT_EQ(next, 0) << err;
  }
  EXPECT_EQ(all_names(s->out_dir), std::set<std::string>({s->base})) << "after the next export";
  EXPECT_EQ(read_file_bytes(at), whole) << "after the next export";
}

// The failures of the running test so far.
int failures() { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

// Killed at every step it passes (the table's lock, the output made, each
// batch of records, the output forced, its work name, its name).
TEST(KillPelmoExport, KilledAtEveryStepTheNameHoldsTheOldOutputOrTheNewAndNothingStays) {
  if (!std::filesystem::exists(STEPPED)) GTEST_SKIP() << "pelmo is not built";
  for (const Format& f : FORMATS) {
    for (const Mode& m : MODES) {
      SCOPED_TRACE(std::string(f.what) + ", " + m.what);
      // Three batches of records.
      ExportDir s(f, 2500);
      TempDir logs;
      const NoUnnamedFiles env(m.no_unnamed);
      s.reset(m);
      const std::string log = logs.file("steps");
      Started whole_run = step_start(s.args(STEPPED, m), s.dir.path, "", log, false);
      ASSERT_EQ(step_finish(&whole_run), 0);
      const std::string whole = read_file_bytes(s.out_dir + "/" + s.base);
      ASSERT_NE(whole, OLD_BYTES);
      ASSERT_EQ(all_names(s.out_dir), std::set<std::string>({s.base}));
      const std::vector<std::string> steps = lines_of(read_file_bytes(log));
      std::string passed;
      for (const std::string& step : steps) passed += (passed.empty() ? "" : ", ") + step;
      std::printf("[ steps  ] %s, %s: %s\n", f.what, m.what, passed.c_str());
      ASSERT_GE(std::count(steps.begin(), steps.end(), EXPORT_STEP_WRITING), 3);
      ASSERT_EQ(std::count(steps.begin(), steps.end(), EXPORT_STEP_NAMED), 1);
      // Where a kill may leave a work file for the next export to remove.
      const bool named_way = m.no_unnamed || std::string(f.out) == "X.sqlite";
      int old_seen = 0, new_seen = 0;
      std::map<std::string, int> times;
      std::string row;
      for (const std::string& step : steps) {
        const std::string stop = step + "#" + std::to_string(++times[step]);
        SCOPED_TRACE("killed at " + stop);
        s.reset(m);
        Started r = step_start(s.args(STEPPED, m), s.dir.path, stop, "", false);
        ASSERT_TRUE(step_stopped(&r)) << "the export did not reach its step";
        step_kill(&r);
        const bool work_allowed = named_way || (m.existing && step == EXPORT_STEP_WORK_NAMED);
        std::set<std::string> left = all_names(s.out_dir);
        left.erase(s.base);
        const int parts = failures();
        expect_left(&s, m, whole, r.pid, work_allowed, &old_seen, &new_seen);
        row += "\n    " + stop + ": " + (left.empty() ? "nothing beside the name" : "a work file") +
               (failures() > parts ? " (FAILED)" : "");
      }
      std::printf("[ killed ] %s, %s:%s\n", f.what, m.what, row.c_str());
      EXPECT_GT(old_seen, 0);
      EXPECT_GT(new_seen, 0);
    }
  }
}

constexpr int KILLS = 8;
constexpr int MAX_ROUNDS = 100;

// Killed at random moments from the table's lock on, for each format: the
// same outcomes as at the steps.
TEST(KillPelmoExport, KilledAtRandomTheNameHoldsNothingOrTheWholeExport) {
  if (!std::filesystem::exists(STEPPED)) GTEST_SKIP() << "pelmo is not built";
  const Mode& m = MODES[0];
  std::mt19937 rng(20270104);
  for (const Format& f : FORMATS) {
    SCOPED_TRACE(f.what);
    ExportDir s(f, 5000);
    const std::vector<std::string> args = s.args(STEPPED, m);
    KillSpan span;
    for (int i = 0; i < 3; ++i) {
      s.reset(m);
      ASSERT_EQ(program_timed_from(args, s.dir.path, DB_STEP_TABLE_LOCKED, &span), 0);
    }
    const std::string whole = read_file_bytes(s.out_dir + "/" + s.base);
    std::printf("[ kill   ] pelmo export of 5002 records to %s takes %.3f s\n", f.what, kill_span(span));
    const bool named_way = std::string(f.out) == "X.sqlite";
    int killed = 0, rounds = 0, old_seen = 0, new_seen = 0;
    for (; rounds < MAX_ROUNDS && killed < KILLS; ++rounds) {
      s.reset(m);
      std::string round;
      const KillRound k = program_killed_at_random(&rng, args, s.dir.path, DB_STEP_TABLE_LOCKED, &span, rounds, &round);
      SCOPED_TRACE(round);
      if (k.killed) ++killed;
      expect_left(&s, m, whole, 0, named_way, &old_seen, &new_seen);
      if (::testing::Test::HasFailure()) return;
    }
    std::printf("[ kill   ] %s: %d of %d runs killed: %d left no output, %d the whole one\n", f.what, killed, rounds,
                old_seen, new_seen);
    EXPECT_EQ(killed, KILLS) << "runs ended by the kill, of " << rounds;
  }
}

}  // namespace
