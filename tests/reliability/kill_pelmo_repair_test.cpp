// pelmo repair killed at random moments (SIGKILL) of its work, from the
// moment it has locked the table (step_run.h: KillSpan), and at each of the
// steps it passes: once the next program has opened the database (pelmo
// check, which settles a journal the kill left), it is the old one, byte for
// byte, with nothing of the repair's beside it (no new file, no work file,
// no kept file of a repair that never happened), or the repaired one with
// its kept file whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/layout.h"
#include "db/memo.h"
#include "db/settle.h"
#include "rel_support.h"
#include "step_run.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace {

const std::string PELMO = std::string(PELMO_BIN_DIR) + "/pelmo";
const std::string STEPPED = std::string(PELMO_BIN_DIR) + "/pelmo_stepped";

constexpr int32_t RECORDS = 40000;
constexpr int KILLS = 30;
constexpr int MAX_ROUNDS = 300;

void copy_over(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// Damage that changes both files and fills the kept file: every 97th
// record's SOURCELIST blank, every 89th a flag of 00h, the last record cut.
void damage(const std::string& dbf) {
  std::string t = read_file_bytes(dbf);
  const size_t pointer = 1 + static_cast<size_t>(LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset);
  for (int64_t n = 3; n <= RECORDS + 2; ++n) {
    const size_t at = LAYOUT_HEADER_LENGTH + static_cast<size_t>(n - 1) * LAYOUT_RECORD_LENGTH;
    if (n % 97 == 0) t.replace(at + pointer, 10, 10, ' ');
    if (n % 89 == 0) t[at] = '\0';
  }
  t.resize(t.size() - 1 - 50);
  write_file_bytes(dbf, t);
}

TEST(KillPelmoRepair, EveryKillLeavesTheOldDatabaseOrTheRepairedOne) {
  if (!std::filesystem::exists(PELMO)) GTEST_SKIP() << "pelmo is not built";
  TempDir dir;
  const std::string orig = dir.file("ORIG.DBF"), table = dir.file("WORK.DBF"), memo = dir.file("WORK.DBT");
  const std::string kept = dir.file("WORK.DBF.kept");
  ASSERT_EQ(sample_build_generated(orig.c_str(), RECORDS, 7, SAMPLE_MEMO_SHORT, 53), 0);
  damage(orig);
  const std::string old_table = read_file_bytes(orig), old_memo = read_file_bytes(dir.file("ORIG.DBT"));
  auto put_back = [&] {
    copy_over(orig, table);
    copy_over(dir.file("ORIG.DBT"), memo);
    std::filesystem::remove(kept);
  };

  const std::vector<std::string> args = {STEPPED, "repair", table};
  KillSpan span;
  for (int i = 0; i < 3; ++i) {
    put_back();
    ASSERT_EQ(program_timed_from(args, dir.path, DB_STEP_TABLE_LOCKED, &span), 0);
  }
  const std::string new_table = read_file_bytes(table), new_memo = read_file_bytes(memo),
                    new_kept = read_file_bytes(kept);
  ASSERT_NE(new_table, old_table);
  ASSERT_NE(new_memo, old_memo);
  ASSERT_FALSE(new_kept.empty());
  std::printf("[ kill   ] pelmo repair of %d records takes %.3f s\n", RECORDS + 2, kill_span(span));

  const std::set<std::string> old_names = {"ORIG.DBF", "ORIG.DBT", "WORK.DBF", "WORK.DBT"};
  std::set<std::string> new_names = old_names;
  new_names.insert("WORK.DBF.kept");
  std::mt19937 rng(20261231);
  int killed = 0, old_left = 0, new_left = 0, journals = 0;
  int rounds = 0;
  for (; rounds < MAX_ROUNDS && killed < KILLS; ++rounds) {
    put_back();
    std::string round;
    const KillRound k = program_killed_at_random(&rng, args, dir.path, DB_STEP_TABLE_LOCKED, &span, rounds, &round);
    SCOPED_TRACE(round);
    if (k.killed) ++killed;
    journals += std::filesystem::exists(table + ".journal");
    int settled = program_status(program_start({PELMO, "check", table}, dir.path));
    EXPECT_TRUE(settled == 0 || settled == 1) << "the check after the kill ended with " << settled;
    EXPECT_FALSE(std::filesystem::exists(table + ".journal")) << "the journal stays after the check";
    const std::string t = read_file_bytes(table), m = read_file_bytes(memo);
    const bool table_old = t == old_table, table_new = t == new_table;
    const bool memo_old = m == old_memo, memo_new = m == new_memo;
    if (!k.killed) {
      EXPECT_TRUE(table_new && memo_new) << "a run that ended left no repaired database";
    }
    EXPECT_TRUE(table_old || table_new) << "the table is neither the old one nor the repaired one (" << t.size()
                                        << " bytes)";
    EXPECT_TRUE(memo_old || memo_new) << "the memo file is neither the old one nor the repaired one (" << m.size()
                                      << " bytes)";
    EXPECT_EQ(table_new, memo_new) << "one file of the repaired database stands beside one of the old";
    const std::set<std::string> names = names_in(dir.path, HIDDEN_LEFT_OUT);
    if (table_old && memo_old) {
      EXPECT_EQ(names, old_names) << "beside the old database:" << listed(names);
    }
    if (table_new || memo_new) {
      EXPECT_EQ(names, new_names) << "beside the repaired database:" << listed(names);
      EXPECT_EQ(read_file_bytes(kept), new_kept) << "the kept file is not whole beside the repaired files";
    }
    old_left += table_old && memo_old;
    new_left += table_new && memo_new;
    if (HasFailure()) {
      ++rounds;
      break;
    }
  }
  std::printf(
      "[ kill   ] %d of %d runs killed: %d left the old database, %d the repaired one, %d a journal that the check "
      "settled\n",
      killed, rounds, old_left, new_left, journals);
  EXPECT_EQ(killed, KILLS) << "runs ended by the kill, of " << rounds;
}

// Damage of a small database for the stepped runs: both files change, the
// table alone, or the memo file alone.
struct Stepped {
  const char* what;
  void (*damage)(const std::string& dbf, const std::string& dbt);
};

void patch_bytes(const std::string& path, size_t at, const std::string& bytes) {
  std::string all = read_file_bytes(path);
  all.replace(at, bytes.size(), bytes);
  write_file_bytes(path, all);
}

size_t pointer_at(int64_t n) {
  return LAYOUT_HEADER_LENGTH + static_cast<size_t>(n - 1) * LAYOUT_RECORD_LENGTH + 1 +
         static_cast<size_t>(LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset);
}

const Stepped STEPPED_DAMAGES[] = {
    {"both files",
     [](const std::string& dbf, const std::string&) {
       patch_bytes(dbf, pointer_at(5), std::string(10, ' '));
       write_file_bytes(dbf, read_file_bytes(dbf) + "junk");
     }},
    {"the table alone",
     [](const std::string& dbf, const std::string&) {
       patch_bytes(dbf, LAYOUT_HEADER_LENGTH + 3 * LAYOUT_RECORD_LENGTH, "?");
     }},
    {"the memo file alone", [](const std::string&, const std::string& dbt) { patch_bytes(dbt, 0, "TTTT"); }},
};

// How a stepped run repairs: in place, or into a new database with -o
// (the old one only read).
struct SteppedMode {
  const char* what;
  const char* output;  // the -o name, nullptr for a repair in place
};

const SteppedMode STEPPED_MODES[] = {{"in place", nullptr}, {"with -o", "N.DBF"}};

// Killed at every step it passes (the pair replacement's and its own),
// the repair leaves, once pelmo check has opened the database, the old
// database and nothing else of the repair's, or the repaired one with its
// kept file: no work file, and no kept file of a repair that never
// happened.
TEST(KillPelmoRepair, KilledAtEveryStepTheNextCheckFindsTheOldDatabaseOrTheRepairedOne) {
  const std::string stepped = std::string(PELMO_BIN_DIR) + "/pelmo_stepped";
  if (!std::filesystem::exists(stepped)) GTEST_SKIP() << "pelmo is not built";
  for (const SteppedMode& mode : STEPPED_MODES) {
    for (const Stepped& s : STEPPED_DAMAGES) {
      SCOPED_TRACE(std::string(mode.what) + ", " + s.what);
      TempDir dir;
      const std::string dbf = dir.file("D.DBF"), dbt = dir.file("D.DBT");
      const std::string target = mode.output ? mode.output : "D.DBF";
      const std::string new_dbf = dir.file(target), new_dbt = dir.file(name_memo_of(target.c_str()));
      auto reset = [&] {
        for (const std::string& n : names_in(dir.path, HIDDEN_LEFT_OUT)) std::filesystem::remove(dir.file(n));
        ASSERT_EQ(sample_build_generated(dbf.c_str(), 12, 4, SAMPLE_MEMO_MIXED, 9), 0);
        s.damage(dbf, dbt);
      };
      std::vector<std::string> args = {stepped, "repair", "D.DBF"};
      if (mode.output) args.insert(args.end(), {"-o", mode.output});
      reset();
      const std::string old_table = read_file_bytes(dbf), old_memo = read_file_bytes(dbt);
      const std::set<std::string> old_names = names_in(dir.path, HIDDEN_LEFT_OUT);
      const std::string log = dir.file(".steps");
      Started whole = step_start(args, dir.path, "", log);
      ASSERT_EQ(step_finish(&whole), 0) << read_file_bytes(whole.err);
      const std::vector<std::string> steps = lines_of(read_file_bytes(log));
      const std::string repaired_table = read_file_bytes(new_dbf), repaired_memo = read_file_bytes(new_dbt);
      const std::string repaired_kept = read_file_bytes(new_dbf + ".kept");
      const std::set<std::string> new_names = names_in(dir.path, HIDDEN_LEFT_OUT);
      ASSERT_GE(steps.size(), 2u);
      std::string passed;
      for (const std::string& step : steps) passed += (passed.empty() ? "" : ", ") + step;
      std::printf("[ steps  ] %s, %s: %s\n", mode.what, s.what, passed.c_str());
      int old_seen = 0, new_seen = 0;
      for (const std::string& step : steps) {
        SCOPED_TRACE("killed at " + step);
        reset();
        Started r = step_start(args, dir.path, step);
        ASSERT_TRUE(step_stopped(&r)) << "the repair did not reach its step: " << read_file_bytes(r.err);
        step_kill(&r);
        std::string err;
        const int checked = step_run({PELMO, "check", target}, dir.path, &err);
        // Why 2 too: with -o, the new database may not be there.
        EXPECT_TRUE(checked == 0 || checked == 1 || (mode.output && checked == 2)) << err;
        if (mode.output) {
          EXPECT_TRUE(read_file_bytes(dbf) == old_table && read_file_bytes(dbt) == old_memo)
              << "a repair with -o changed the database it read";
        }
        const std::set<std::string> names = names_in(dir.path, HIDDEN_LEFT_OUT);
        const bool is_old = names == old_names && read_file_bytes(dbf) == old_table && read_file_bytes(dbt) == old_memo;
        const bool is_new = names == new_names && read_file_bytes(new_dbf) == repaired_table &&
                            read_file_bytes(new_dbt) == repaired_memo &&
                            read_file_bytes(new_dbf + ".kept") == repaired_kept;
        old_seen += is_old;
        new_seen += is_new;
        EXPECT_TRUE(is_old || is_new) << "neither the old database alone nor the repaired one with its kept file:"
                                      << listed(names);
        if (HasFailure()) return;
      }
      EXPECT_GT(old_seen, 0);
      EXPECT_GT(new_seen, 0);
    }
  }
}

}  // namespace
