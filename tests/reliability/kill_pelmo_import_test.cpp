// pelmo import killed at random moments (SIGKILL) of its writing, from the
// moment every row is checked and the second pass begins (step_run.h:
// KillSpan; a run that ends first leaves the new database): what every
// reader sees is the old database or the new one, never a mix.  A reader
// sees the records the table's header counts and the memo text each of them
// names; append may leave bytes past those, and a second import after a
// kill gives the same database as one that was never stopped; append is
// judged once the next program has settled the database's journal.  Replace
// leaves, once the next program has opened the database, both files exactly
// old or exactly new and nothing beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "db/settle.h"
#include "pelmo/import/import.h"
#include "rel_support.h"
#include "step_run.h"
#include "support/file_bytes.h"
#include "support/memo_bytes.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace {

const std::string PELMO = std::string(PELMO_BIN_DIR) + "/pelmo";
const std::string STEPPED = std::string(PELMO_BIN_DIR) + "/pelmo_stepped";

constexpr int32_t OLD_RECORDS = 300;
constexpr int32_t ROWS = 8000;
constexpr int KILLS = 12;
constexpr int MAX_ROUNDS = 150;

void copy_over(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}


struct Db {
  std::string table, memo;
};
Db read_db(const std::string& dbf) {
  std::string dbt = dbf;
  dbt.back() = 'T';
  return {read_file_bytes(dbf), read_file_bytes(dbt)};
}

// Files beside the work database that a run made (its journal, its new
// files), counted.
int leftovers_of(const std::string& dir) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    n += name.rfind("WORK.DB", 0) == 0 && name.size() > 7 + 1;
  }
  return n;
}

class KillPelmoImport : public ::testing::Test {
 protected:
  TempDir dir;
  std::string original = dir.file("ORIG.DBF"), work = dir.file("WORK.DBF");

  void SetUp() override {
    if (!std::filesystem::exists(PELMO)) GTEST_SKIP() << "pelmo is not built";
    ASSERT_EQ(sample_build_generated(original.c_str(), OLD_RECORDS, 5, SAMPLE_MEMO_SHORT, 7), 0);
    const std::string source = dir.file("SRC.DBF");
    ASSERT_EQ(sample_build_generated(source.c_str(), ROWS, 9, SAMPLE_MEMO_MIXED, 41), 0);
    double t = 0;
    ASSERT_EQ(program_timed({PELMO, "export", source, "--format", "csv", "--deleted", "-o", dir.file("rows.csv")},
                            dir.path, &t),
              0);
  }
  void restore() {
    copy_over(original, work);
    copy_over(dir.file("ORIG.DBT"), dir.file("WORK.DBT"));
  }
  // The database a whole run gives, and three whole runs in span.
  Db whole_run(const std::vector<std::string>& args, KillSpan* span) {
    for (int i = 0; i < 3; ++i) {
      restore();
      EXPECT_EQ(program_timed_from(args, dir.path, IMPORT_STEP_WRITING, span), 0);
    }
    return read_db(work);
  }
};

TEST_F(KillPelmoImport, AKilledAppendLeavesTheOldDatabaseOrTheNewAndASecondRunFinishesIt) {
  // Another catalogue's export, its rows new records here.
  const std::vector<std::string> args = {STEPPED, "import", work, dir.file("rows.csv"), "--add-new"};
  const Db old_db = read_db(original);
  KillSpan span;
  const Db new_db = whole_run(args, &span);
  const std::string old_view = reader_view(old_db.table, old_db.memo),
                    new_view = reader_view(new_db.table, new_db.memo);
  ASSERT_EQ(file_count(new_db.table), static_cast<uint32_t>(OLD_RECORDS + 2 + ROWS));
  std::printf("[ kill   ] pelmo import of %d rows (append) takes %.3f s\n", ROWS, kill_span(span));

  std::mt19937 rng(20261220);
  int killed = 0, old_left = 0, new_left = 0, rounds = 0;
  for (; rounds < MAX_ROUNDS && killed < KILLS; ++rounds) {
    restore();
    std::string round;
    const KillRound k = program_killed_at_random(&rng, args, dir.path, IMPORT_STEP_WRITING, &span, rounds, &round);
    SCOPED_TRACE(round);
    if (k.killed) ++killed;
    // The next program that opens the database settles what the kill left:
    // a commit in the journal not yet in place is written, anything else
    // taken back.  Why before the look: a journal left for the next round
    // would be settled onto the files restored there.
    EXPECT_NE(db_settle(work.c_str(), 0, nullptr), DB_SETTLE_CANNOT);
    EXPECT_EQ(leftovers_of(dir.path), 0) << "files left beside the database once it was settled";
    const Db now = read_db(work);
    const std::string view = reader_view(now.table, now.memo);
    const bool is_old = view == old_view, is_new = view == new_view;
    if (!k.killed) {
      EXPECT_TRUE(is_new) << "a run that ended left no new database";
    }
    old_left += is_old;
    new_left += is_new;
    EXPECT_TRUE(is_old || is_new) << "a reader sees neither the old database nor the new one (count "
                                  << file_count(now.table) << ")";
    if (is_old && rounds % 3 == 0) {
      double t = 0;
      EXPECT_EQ(program_timed(args, dir.path, &t), 0);
      const Db again = read_db(work);
      // Why two cases: a kill after the memo header took the new texts' end
      // but before the table's count leaves those texts unnamed in the file;
      // the second import then puts its texts after them, at other blocks.
      EXPECT_EQ(reader_view(again.table, again.memo, false), reader_view(new_db.table, new_db.memo, false))
          << "the import after the kill";
      if (memo_next_block(now.memo) == memo_next_block(old_db.memo)) {
        EXPECT_EQ(reader_view(again.table, again.memo), new_view) << "the import after the kill";
        EXPECT_TRUE(again.table.substr(8) == new_db.table.substr(8)) << "the table after the second import";
      }
    }
  }
  std::printf("[ kill   ] %d of %d runs killed: %d left the old database, %d the new one\n", killed, rounds, old_left,
              new_left);
  EXPECT_EQ(killed, KILLS) << "runs ended by the kill, of " << rounds;
}

TEST_F(KillPelmoImport, AKilledReplaceLeavesBothFilesOldOrBothNew) {
  const std::vector<std::string> args = {STEPPED, "import", work, dir.file("rows.csv"), "--replace"};
  const Db old_db = read_db(original);
  KillSpan span;
  const Db new_db = whole_run(args, &span);
  ASSERT_EQ(file_count(new_db.table), static_cast<uint32_t>(2 + ROWS));
  std::printf("[ kill   ] pelmo import of %d rows (replace) takes %.3f s\n", ROWS, kill_span(span));

  std::mt19937 rng(20261221);
  int killed = 0, old_left = 0, new_left = 0, rounds = 0, leftovers = 0;
  for (; rounds < MAX_ROUNDS && killed < KILLS; ++rounds) {
    restore();
    std::string round;
    const KillRound k = program_killed_at_random(&rng, args, dir.path, IMPORT_STEP_WRITING, &span, rounds, &round);
    SCOPED_TRACE(round);
    if (k.killed) ++killed;
    // The next program that opens the database settles what the kill left.
    double t = 0;
    EXPECT_EQ(program_timed({PELMO, "check", work}, dir.path, &t), 0) << "the next check does not call it sound";
    const Db now = read_db(work);
    const bool is_old = now.table == old_db.table && now.memo == old_db.memo;
    const bool is_new = now.table.substr(4) == new_db.table.substr(4) && now.memo == new_db.memo;
    if (!k.killed) {
      EXPECT_TRUE(is_new) << "a run that ended left no new database";
    }
    old_left += is_old;
    new_left += is_new;
    EXPECT_TRUE(is_old || is_new) << "the files are neither both old nor both new (count " << file_count(now.table)
                                  << ")";
    leftovers += leftovers_of(dir.path);
  }
  std::printf("[ kill   ] %d of %d runs killed: %d left the old database, %d the new one\n", killed, rounds, old_left,
              new_left);
  EXPECT_EQ(leftovers, 0) << "files left beside the database once the next program opened it";
  EXPECT_EQ(killed, KILLS) << "runs ended by the kill, of " << rounds;
}

}  // namespace
