// pelmo scan killed at random moments (SIGKILL) of its writing, from the
// moment its walk and comparison are done (step_run.h: KillSpan), while it
// brings a large catalogue up to date (every record's file changed, a tenth
// of them gone and marked, a fifth as many new): once the next program that
// opens the database has settled what the kill left, pelmo check calls it
// sound and a reader sees the old catalogue or the new one, never a mix,
// each record naming a memo text that is there; a scan run again gives the
// new catalogue.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "pelmo/scan/scan_write.h"
#include "rel_support.h"
#include "step_run.h"
#include "support/file_bytes.h"
#include "support/memo_bytes.h"
#include "support/temp_dir.h"

namespace {

const std::string PELMO = std::string(PELMO_BIN_DIR) + "/pelmo";
const std::string STEPPED = std::string(PELMO_BIN_DIR) + "/pelmo_stepped";

constexpr int FILES = 20000;
constexpr int KILLS = 12;
constexpr int MAX_ROUNDS = 150;

void copy_over(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}


std::string view_of(const std::string& dbf) {
  std::string dbt = dbf;
  dbt.back() = 'T';
  return reader_view(read_file_bytes(dbf), read_file_bytes(dbt));
}

void make_file(const std::string& path, size_t size, time_t when) {
  write_file_bytes(path, std::string(size, 'x'));
  struct timespec times[2] = {{when, 0}, {when, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

class KillPelmoScan : public ::testing::Test {
 protected:
  TempDir dir;
  std::string original = dir.file("ORIG.DBF"), work = dir.file("WORK.DBF"), tree = dir.file("tree");
  std::vector<std::string> args = {STEPPED, "scan", work, tree, "--recursive", "--mark-missing", "--quiet"};

  void SetUp() override {
    if (!std::filesystem::exists(PELMO)) GTEST_SKIP() << "pelmo is not built";
    // The catalogue of a tree of FILES files, then the tree changed: every
    // file a new size and time, a tenth removed, a fifth as many new.
    for (int f = 0; f < FILES / 100; ++f) {
      std::filesystem::create_directories(tree + "/d" + std::to_string(f));
      for (int k = 0; k < 100; ++k)
        make_file(tree + "/d" + std::to_string(f) + "/F" + std::to_string(k) + ".DAT", static_cast<size_t>(k),
                  1700000000);
    }
    double t = 0;
    ASSERT_EQ(program_timed({PELMO, "new", original}, dir.path, &t), 0);
    ASSERT_EQ(program_timed({PELMO, "scan", original, tree, "--recursive", "--quiet"}, dir.path, &t), 0);
    for (int f = 0; f < FILES / 100; ++f) {
      for (int k = 0; k < 100; ++k) {
        const std::string path = tree + "/d" + std::to_string(f) + "/F" + std::to_string(k) + ".DAT";
        if (k % 10 == 3) {
          std::filesystem::remove(path);
        } else {
          make_file(path, static_cast<size_t>(k) + 1, 1710000000);
        }
        if (k % 5 == 0) make_file(tree + "/d" + std::to_string(f) + "/NEW" + std::to_string(k) + ".DAT", 9, 1720000000);
      }
    }
  }
  void restore() {
    copy_over(original, work);
    copy_over(dir.file("ORIG.DBT"), dir.file("WORK.DBT"));
  }
};

TEST_F(KillPelmoScan, AKilledScanLeavesTheOldCatalogueOrTheNewAndAScanAgainFinishesIt) {
  const std::string old_view = view_of(original);
  KillSpan span;
  for (int i = 0; i < 3; ++i) {
    restore();
    ASSERT_EQ(program_timed_from(args, dir.path, SCAN_STEP_WRITING, &span), 0);
  }
  const std::string new_view = view_of(work);
  ASSERT_NE(new_view, old_view);
  std::printf("[ kill   ] pelmo scan of %d changed files writes for %.3f s\n", FILES, kill_span(span));

  std::mt19937 rng(20270104);
  int killed = 0, old_left = 0, new_left = 0, rounds = 0;
  for (; rounds < MAX_ROUNDS && killed < KILLS; ++rounds) {
    restore();
    std::string round;
    const KillRound k = program_killed_at_random(&rng, args, dir.path, SCAN_STEP_WRITING, &span, rounds, &round);
    SCOPED_TRACE(round);
    if (k.killed) ++killed;
    // The next program to open the database settles what the kill left and
    // calls it sound; a reader then sees one of the two.
    double t = 0;
    EXPECT_EQ(program_timed({PELMO, "check", work}, dir.path, &t), 0) << "pelmo check after the kill";
    const std::string view = view_of(work);
    const bool is_old = view == old_view, is_new = view == new_view;
    if (!k.killed) {
      EXPECT_TRUE(is_new) << "a run that ended left no new catalogue";
    }
    old_left += is_old;
    new_left += is_new;
    EXPECT_TRUE(is_old || is_new) << "a reader sees neither the old catalogue nor the new one";
    if (rounds % 3 == 0) {
      EXPECT_EQ(program_timed({PELMO, "scan", work, tree, "--recursive", "--mark-missing", "--quiet"}, dir.path, &t),
                0);
      EXPECT_TRUE(view_of(work) == new_view) << "the scan after the kill does not give the new catalogue";
    }
  }
  std::printf("[ kill   ] %d of %d runs killed: %d left the old catalogue, %d the new one\n", killed, rounds, old_left,
              new_left);
  EXPECT_EQ(killed, KILLS) << "runs ended by the kill, of " << rounds;
}

}  // namespace
