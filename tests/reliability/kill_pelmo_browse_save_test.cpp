// The browser's save cut short (tests/programs/pelmo/pelmo_browse_saver:
// the browser's open, changes and save without its screen, changing one
// field of 3000 records and the memo texts of a fifth of them).  Stopped at
// each named step its write passes and killed there, or killed at random
// moments of the save (step_run.h: KillSpan), it leaves, once the next
// program has opened the database (pelmo check, which settles the journal
// the kill left), every record as it was or every record as the save made
// it, each new one naming its new memo text whole: never some records old
// and others new, and nothing beside the database.  SIGTERM and SIGHUP are
// held from the moment the save begins its edit until the edit is over.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/edit_journal.h"
#include "db/layout.h"
#include "db/memo.h"
#include "db/settle.h"
#include "step_run.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace {

const std::string PELMO = std::string(PELMO_BIN_DIR) + "/pelmo";
const std::string SAVER = std::string(PELMO_BIN_DIR) + "/pelmo_browse_saver";

constexpr int32_t RECORDS = 3000;
constexpr int KILLS = 30;
constexpr int MAX_ROUNDS = 300;

// What pelmo_browse_saver writes into record rec.
std::string new_value(int32_t rec) {
  std::string v = "saved value of record " + std::to_string(rec);
  v.resize(30, ' ');
  return v;
}
std::string new_memo(int32_t rec) {
  return "the new text of record " + std::to_string(rec) + "\r\nits second line\r\n";
}

size_t record_at(int32_t rec) { return LAYOUT_HEADER_LENGTH + static_cast<size_t>(rec - 1) * LAYOUT_RECORD_LENGTH; }

class KillBrowseSave : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("K.DBF"), dbt = dir.file("K.DBT");
  std::string old_table, old_memo;
  std::vector<std::string> args = {SAVER, "K.DBF"};

  void SetUp() override {
    if (!std::filesystem::exists(SAVER) || !std::filesystem::exists(PELMO)) GTEST_SKIP() << "pelmo is not built";
    ASSERT_EQ(sample_build_generated(dbf.c_str(), RECORDS, 0, SAMPLE_MEMO_SHORT, 9), 0);
    old_table = read_file_bytes(dbf);
    old_memo = read_file_bytes(dbt);
  }
  void put_back() {
    write_file_bytes(dbf, old_table);
    write_file_bytes(dbt, old_memo);
  }
  // The next program opens the database: pelmo check, which settles what a
  // kill left and must find the database sound.
  void settle() {
    std::string err;
    EXPECT_EQ(step_run({PELMO, "check", "K.DBF"}, dir.path, &err), 0) << err;
  }
  // What a reader finds: "old" (every record as it was), "new" (every record
  // as the save made it), or what is wrong.
  std::string found() const {
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
      const std::string n = e.path().filename().string();
      if (n[0] != '.' && n != "K.DBF" && n != "K.DBT") return n + " stands beside the database";
    }
    const std::string table = read_file_bytes(dbf), memo = read_file_bytes(dbt);
    if (table.size() != old_table.size()) return "the table's size changed";
    if (table.compare(4, LAYOUT_HEADER_LENGTH - 4, old_table, 4, LAYOUT_HEADER_LENGTH - 4) != 0)
      return "the header changed";
    if (memo.size() < old_memo.size() || memo.compare(512, old_memo.size() - 512, old_memo, 512) != 0)
      return "a memo text that was there changed";
    int olds = 0, news = 0;
    const size_t source = 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset;
    for (int32_t rec = 3; rec < 3 + RECORDS; ++rec) {
      const size_t at = record_at(rec);
      const std::string now = table.substr(at, LAYOUT_RECORD_LENGTH), was = old_table.substr(at, LAYOUT_RECORD_LENGTH);
      if (now == was) {
        ++olds;
        continue;
      }
      std::string want = was;
      want.replace(1 + LAYOUT_FIELD_AT[4].offset, 30, new_value(rec));
      if (rec % 5 == 0) {
        const int32_t block = dbt_field_block(now.c_str() + source);
        const size_t from = static_cast<size_t>(block) * DBT_BLOCK;
        if (block <= 0 || from < old_memo.size()) return "record " + std::to_string(rec) + " names an old block";
        if (memo.compare(from, new_memo(rec).size() + 1, new_memo(rec) + "\x1A") != 0)
          return "record " + std::to_string(rec) + " names a text that is not its new one whole";
        want.replace(source, 10, now.substr(source, 10));
      }
      if (now != want) return "record " + std::to_string(rec) + " is neither old nor new";
      ++news;
    }
    if (olds == RECORDS) return "old";
    if (news == RECORDS) return "new";
    return "some records old and others new (" + std::to_string(olds) + " old, " + std::to_string(news) + " new)";
  }
  // The steps of a whole save, in the order it passes them: "STEP" the first
  // time, "STEP#N" the Nth.
  std::vector<std::string> steps_passed() {
    const std::string log = dir.file(".steps");
    std::filesystem::remove(log);
    put_back();
    Started whole = step_start(args, dir.path, "", log);
    EXPECT_EQ(step_finish(&whole), 0) << read_file_bytes(whole.err);
    EXPECT_EQ(found(), "new");
    const std::vector<std::string> out = steps_numbered(lines_of(read_file_bytes(log)));
    std::string passed;
    for (const std::string& step : out) passed += (passed.empty() ? "" : ", ") + step;
    std::printf("[ steps  ] the browser's save of %d records: %s\n", RECORDS, passed.c_str());
    return out;
  }
};

// Each step a save passes, and what a reader finds after a kill there, and
// after SIGTERM or SIGHUP there (the save going on).  Before the journal
// holds the whole commit a kill leaves the old records; from then on the
// next program finishes the save.  From the edit's first step on, a
// termination waits for the save's end.
struct SaveStep {
  const char* step;
  const char* killed;      // what SIGKILL leaves
  const char* terminated;  // what SIGTERM or SIGHUP leaves
};
const SaveStep SAVE_STEPS[] = {
    {DB_STEP_TABLE_LOCKED, "old", "old"},    // locked, nothing begun
    {DB_EDIT_STEP_BEGUN, "old", "new"},      // the journal made
    {DB_EDIT_STEP_FORCED, "old", "new"},     // the new memo texts on the disk
    {DB_EDIT_STEP_COMMITTED, "new", "new"},  // the journal holds the commit
    {DB_EDIT_STEP_WRITTEN, "new", "new"},    // the records in place
    {DB_EDIT_STEP_ENDED, "new", "new"},      // the journal gone
};

const SaveStep* save_step(const std::string& passed) {
  for (const SaveStep& s : SAVE_STEPS)
    if (passed == s.step) return &s;
  return nullptr;
}

TEST_F(KillBrowseSave, PassesEveryStepOfTheTableInItsOrder) {
  std::vector<std::string> want;
  for (const SaveStep& s : SAVE_STEPS) want.emplace_back(s.step);
  EXPECT_EQ(steps_passed(), want) << "the save's steps changed: the table of steps must say what a kill at each leaves";
}

TEST_F(KillBrowseSave, KilledAtEachStepTheNextReaderFindsEveryRecordOldOrEveryRecordNew) {
  for (const std::string& step : steps_passed()) {
    SCOPED_TRACE("killed at " + step);
    const SaveStep* s = save_step(step);
    ASSERT_NE(s, nullptr) << "a step the table does not know";
    put_back();
    Started r = step_start(args, dir.path, step);
    ASSERT_TRUE(step_stopped(&r)) << "the save did not reach its step: " << read_file_bytes(r.err);
    step_kill(&r);
    settle();
    EXPECT_EQ(found(), s->killed);
  }
}

TEST_F(KillBrowseSave, TerminatedAtEachStepTheSaveGoesOnToItsEndWhenItHasBegun) {
  for (int sig : {SIGTERM, SIGHUP}) {
    for (const std::string& step : steps_passed()) {
      SCOPED_TRACE(std::string(strsignal(sig)) + " at " + step);
      const SaveStep* s = save_step(step);
      ASSERT_NE(s, nullptr) << "a step the table does not know";
      put_back();
      Started r = step_start(args, dir.path, step);
      ASSERT_TRUE(step_stopped(&r)) << "the save did not reach its step: " << read_file_bytes(r.err);
      kill(r.pid, sig);
      step_go_on(&r);
      EXPECT_EQ(step_finish(&r), 128 + sig);
      settle();
      EXPECT_EQ(found(), s->terminated);
    }
  }
}

TEST_F(KillBrowseSave, KilledAtRandomMomentsEveryRecordIsOldOrEveryRecordNew) {
  KillSpan span;
  for (int i = 0; i < 3; ++i) {
    put_back();
    ASSERT_EQ(program_timed_from(args, dir.path, DB_STEP_TABLE_LOCKED, &span), 0);
    ASSERT_EQ(found(), "new");
  }
  std::printf("[ kill   ] the browser's save of %d records takes %.3f s from its lock\n", RECORDS, kill_span(span));
  std::mt19937 rng(20270104);
  int killed = 0, rounds = 0;
  std::map<std::string, int> left;
  for (; rounds < MAX_ROUNDS && killed < KILLS; ++rounds) {
    put_back();
    std::string round;
    const KillRound k = program_killed_at_random(&rng, args, dir.path, DB_STEP_TABLE_LOCKED, &span, rounds, &round);
    SCOPED_TRACE(round);
    killed += k.killed;
    settle();
    const std::string f = found();
    if (!k.killed) {
      EXPECT_EQ(f, "new") << "a save that ended";
    }
    EXPECT_TRUE(f == "old" || f == "new") << f;
    ++left[f];
    if (HasFailure()) {
      ++rounds;
      break;
    }
  }
  std::printf("[ kill   ] %d of %d runs killed: %d left every record old, %d every record new\n", killed, rounds,
              left["old"], left["new"]);
  EXPECT_EQ(killed, KILLS) << "runs ended by the kill, of " << rounds;
}

}  // namespace
