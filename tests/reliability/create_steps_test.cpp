// A new database made by pelmo new, stopped, killed and raced at every
// moment of its work:
//   - killed at each of its named steps or at random moments, it leaves no
//     database or the whole new one, never a table without its memo file or
//     half a table under the names; the next create of the name settles what
//     was left (its own new files, an orphan memo file it put in place) and
//     makes the database, or refuses it as existing when it is whole;
//   - something that takes a name after the checks (a file, a symbolic
//     link, another create) is never written through, replaced or removed,
//     and the create that meets it leaves nothing of its own;
//   - a memo file that another program put at the name after a kill stays.
// Pelmaint's create writes in place instead: killed once it has made both
// files, it leaves them under the names as far as they were written, and
// the next create refuses the name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/pair_replace.h"
#include "jobs/new_database.h"
#include "jobs/open_pair.h"
#include "rel_pty.h"
#include "rel_support.h"
#include "step_run.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string BIN = PELMO_BIN_DIR;
const std::string PELMO = BIN + "/pelmo";
const std::string STEPPED = BIN + "/pelmo_stepped";
const std::string PELMAINT_STEPPED = BIN + "/Pelmaint_stepped";

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

class CreateSteps : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("N.DBF"), dbt = dir.file("N.DBT");
  std::string whole_table, whole_memo;  // what a create that ran through leaves
  void SetUp() override {
    if (!fs::exists(STEPPED)) GTEST_SKIP() << "pelmo is not built";
    ASSERT_EQ(step_run({PELMO, "new", "N.DBF"}, dir.path), 0);
    whole_table = undated(read_file_bytes(dbf));
    whole_memo = read_file_bytes(dbt);
    clear();
  }
  void clear() {
    for (const std::string& n : names_in(dir.path, HIDDEN_LEFT_OUT)) fs::remove(dir.file(n));
  }
  // A table's bytes without its date of last update.
  static std::string undated(std::string table) {
    if (table.size() >= 4) table.replace(1, 3, 3, '.');
    return table;
  }
  bool whole() const { return undated(read_file_bytes(dbf)) == whole_table && read_file_bytes(dbt) == whole_memo; }
  // What a kill left, judged the way a user meets it: "none" (no table and
  // no memo file under the names), "whole" (the new database, which pelmo
  // check calls sound), or what is wrong.
  std::string left() {
    const bool table = exists(dbf), memo = exists(dbt);
    if (!table && !memo) return "none";
    if (!table) return "a memo file without its table";
    if (!memo) return "a table without its memo file";
    std::string err;
    if (step_run({PELMO, "check", "N.DBF"}, dir.path, &err) != 0) return "a database that check refuses: " + err;
    return whole() ? "whole" : "a database that is not the new one";
  }
  // The next create of the name after a kill that left `state`: it makes the
  // database where there was none and refuses one that is whole, and then
  // the directory holds the database and nothing beside it.
  void next_create(const std::string& state) {
    std::string err;
    const int status = step_run({PELMO, "new", "N.DBF"}, dir.path, &err);
    if (state == "none") {
      EXPECT_EQ(status, 0) << "the next create: " << err;
    } else {
      EXPECT_EQ(status, 1) << err;
      EXPECT_NE(err.find("N.DBF: already exists"), std::string::npos) << err;
    }
    EXPECT_TRUE(whole()) << "the database after the next create";
    EXPECT_EQ(names_in(dir.path, HIDDEN_LEFT_OUT), (std::set<std::string>{"N.DBF", "N.DBT"})) << "files left beside the database";
  }
  std::vector<std::string> steps_of_a_run() {
    const std::string log = dir.file(".steps");
    fs::remove(log);
    Started r = step_start({STEPPED, "new", "N.DBF"}, dir.path, "", log);
    EXPECT_EQ(step_finish(&r), 0) << read_file_bytes(r.err);
    const std::vector<std::string> steps = lines_of(read_file_bytes(log));
    clear();
    return steps;
  }
};

// What a kill at each step leaves: the database exists once its table has
// its name, and not before; the memo file goes in first, so that no table
// ever stands without it.
const struct {
  const char* step;
  const char* left;
} KILL_STEPS[] = {
    {JOB_STEP_CREATE_CHECKED, "none"}, {DB_PAIR_STEP_BEGUN, "none"},  {DB_PAIR_STEP_MADE, "none"},
    {DB_PAIR_STEP_FORCED, "none"},     {DB_PAIR_STEP_READY, "none"},  {DB_PAIR_STEP_MEMO_PUT, "none"},
    {DB_PAIR_STEP_TABLE_PUT, "whole"}, {DB_PAIR_STEP_ENDED, "whole"},
};

TEST_F(CreateSteps, KilledAtEachStepItLeavesNoDatabaseOrTheWholeOneAndTheNextCreateGoesOn) {
  const std::vector<std::string> steps = steps_of_a_run();
  std::set<std::string> passed(steps.begin(), steps.end());
  for (const auto& k : KILL_STEPS) {
    SCOPED_TRACE(std::string("killed at ") + k.step);
    EXPECT_TRUE(passed.count(k.step)) << "a create does not pass this step";
    clear();
    Started r = step_start({STEPPED, "new", "N.DBF"}, dir.path, k.step);
    ASSERT_TRUE(step_stopped(&r)) << "the create did not reach its step: " << read_file_bytes(r.err);
    step_kill(&r);
    // Killed between its renames, the memo file has its name: the orphan
    // of a create whose table never got its own, which the next create
    // takes back.
    const bool between = std::string(k.step) == DB_PAIR_STEP_MEMO_PUT;
    if (between) {
      EXPECT_TRUE(exists(dbt) && !exists(dbf));
    }
    const std::string state = between ? "none" : left();
    EXPECT_EQ(state, k.left);
    next_create(state);
    if (HasFailure()) return;
  }
}

// Pelmaint's create, on a pseudo terminal, killed after its Yes once it has
// made both files in place: they stay under the names as far as they were
// written (the empty table and the empty memo file, nothing beside them),
// and the next create refuses the name and leaves them as they are.
TEST_F(CreateSteps, PelmaintsCreateKilledInPlaceLeavesTheFilesAsFarAsWritten) {
  const std::string made_dir = dir.file(".made");
  fs::create_directory(made_dir);
  DbTable t{};
  DbMemo m{};
  const std::string made = made_dir + "/E.DBF";
  ASSERT_EQ(job_make_pair(made.c_str(), &t, &m), JOB_OK);
  job_close_pair(&t, &m);
  const std::string empty_table = undated(read_file_bytes(made)), empty_memo = read_file_bytes(dir.file(".made/E.DBT"));
  fs::remove_all(made_dir);

  setenv("PELMO_TEST_STOP_AT", JOB_STEP_CREATE_MADE, 1);
  PtyRun run;
  const bool asked = pty_reach_question(&run, PTY_CREATE, dir.path, dbf, "", PELMAINT_STEPPED);
  unsetenv("PELMO_TEST_STOP_AT");
  ASSERT_TRUE(asked);
  pty_type(&run, "y");
  ASSERT_TRUE(pty_wait_stop(&run, 60)) << "Pelmaint did not reach its step";
  kill(run.pid, SIGKILL);
  pty_finish(&run, 10);
  EXPECT_EQ(undated(read_file_bytes(dbf)), empty_table) << "the table is not the empty one it had made";
  EXPECT_EQ(read_file_bytes(dbt), empty_memo) << "the memo file is not the empty one it had made";
  EXPECT_EQ(names_in(dir.path, HIDDEN_LEFT_OUT), (std::set<std::string>{"N.DBF", "N.DBT"}));
  std::string err;
  EXPECT_EQ(step_run({PELMO, "new", "N.DBF"}, dir.path, &err), 1) << err;
  EXPECT_NE(err.find("N.DBF: already exists"), std::string::npos) << err;
  EXPECT_EQ(undated(read_file_bytes(dbf)), empty_table) << "the next create changed the table";
  EXPECT_EQ(read_file_bytes(dbt), empty_memo) << "the next create changed the memo file";
}

// Killed at random moments from its checks to its end (SIGKILL and SIGTERM,
// seeded): never a half table, and the next create goes on.
TEST_F(CreateSteps, KilledAtRandomMomentsItLeavesNoDatabaseOrTheWholeOne) {
  KillSpan span;
  const std::vector<std::string> args = {STEPPED, "new", "N.DBF"};
  for (int i = 0; i < 3; ++i) {
    clear();
    ASSERT_EQ(program_timed_from(args, dir.path, JOB_STEP_CREATE_CHECKED, &span), 0);
    ASSERT_TRUE(whole());
  }
  std::mt19937 rng(20270104);
  int killed = 0, none_seen = 0, whole_seen = 0;
  for (int round = 0; round < 40; ++round) {
    clear();
    std::string trace;
    const int sig = round % 4 == 3 ? SIGTERM : SIGKILL;
    const KillRound k =
        program_killed_at_random(&rng, args, dir.path, JOB_STEP_CREATE_CHECKED, &span, round, &trace, sig);
    SCOPED_TRACE(trace);
    killed += k.killed;
    // A memo file alone is a kill between the renames: the next create
    // takes it back.
    const std::string state = exists(dbt) && !exists(dbf) ? "none" : left();
    EXPECT_TRUE(state == "none" || state == "whole") << state;
    none_seen += state == "none";
    whole_seen += state == "whole";
    next_create(state);
    if (HasFailure()) return;
  }
  EXPECT_GT(killed, 0) << "no kill hit a run";
  EXPECT_GT(none_seen, 0);
  EXPECT_GT(whole_seen, 0);
}

// Something takes a name after the checks, while the create is stopped
// there: the create refuses, writes nothing through a link, removes and
// replaces nothing it did not make, and leaves nothing of its own.
TEST_F(CreateSteps, ANameTakenAfterTheChecksIsNeverWrittenThroughOrRemoved) {
  const std::string victim = dir.file("VICTIM"), victim_bytes = "somebody else's file\n";
  const struct {
    const char* what;
    const char* name;  // in dir
    bool link;         // a symbolic link to VICTIM, else a file of its own
    const char* says;  // a piece of the refusal
  } cases[] = {
      {"a link at the table name", "N.DBF", true, "N.DBF: the table cannot be opened or made"},
      {"a file at the table name", "N.DBF", false, "N.DBF: the table cannot be opened or made"},
      {"a link at the memo name", "N.DBT", true, "its memo file N.DBT cannot be opened or made"},
      {"a file at the memo name", "N.DBT", false, "its memo file N.DBT cannot be opened or made"},
      {"a link at the new table's work name", "N.DBF.replacing", true, "N.DBF.replacing already exists"},
      {"a link at the new memo file's work name", "N.DBT.replacing", true, "N.DBT.replacing already exists"},
      {"a link at the journal's name", "N.DBF.journal", true, "N.DBF: the table cannot be opened or made"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    write_file_bytes(victim, victim_bytes);
    Started r = step_start({STEPPED, "new", "N.DBF"}, dir.path, JOB_STEP_CREATE_CHECKED);
    ASSERT_TRUE(step_stopped(&r)) << read_file_bytes(r.err);
    const std::string taken = dir.file(c.name), own = "a file of its own\n";
    if (c.link) {
      ASSERT_EQ(symlink(victim.c_str(), taken.c_str()), 0);
    } else {
      write_file_bytes(taken, own);
    }
    step_go_on(&r);
    EXPECT_EQ(step_finish(&r), 1);
    const std::string err = read_file_bytes(r.err);
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(read_file_bytes(victim), victim_bytes) << "written through the link";
    struct stat st;
    ASSERT_EQ(lstat(taken.c_str(), &st), 0) << "what took the name is gone";
    if (c.link) {
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    } else {
      EXPECT_EQ(read_file_bytes(taken), own);
    }
    EXPECT_EQ(names_in(dir.path, HIDDEN_LEFT_OUT), (std::set<std::string>{"VICTIM", c.name})) << "the create left files of its own";
  }
}

// Two creates of one name.  The second comes while the first is stopped
// after its checks, while it works, and between its two renames; whichever
// loses refuses and takes nothing of the other's, and the database is the
// winner's, whole.
TEST_F(CreateSteps, ASecondCreateRacingTheFirstNeverTakesItsFiles) {
  const struct {
    const char* first_stops_at;
    bool first_wins;
    const char* second_says;  // a piece of the loser's refusal
  } cases[] = {
      // The second runs through; the first then finds the names taken.
      {JOB_STEP_CREATE_CHECKED, false, "N.DBT cannot be opened or made"},
      // The first holds its journal: the second cannot begin.
      {DB_PAIR_STEP_BEGUN, true, "N.DBF: the table cannot be opened or made"},
      {DB_PAIR_STEP_READY, true, "N.DBF: the table cannot be opened or made"},
      // The first's memo file has its name, its table not yet: the second
      // refuses the name taken and leaves the memo file to the first.
      {DB_PAIR_STEP_MEMO_PUT, true, "its memo file N.DBT already exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("the first stopped at ") + c.first_stops_at);
    clear();
    Started first = step_start({STEPPED, "new", "N.DBF"}, dir.path, c.first_stops_at);
    ASSERT_TRUE(step_stopped(&first)) << read_file_bytes(first.err);
    std::string err;
    const int second = step_run({PELMO, "new", "N.DBF"}, dir.path, &err);
    std::string table_then;
    if (c.first_wins) {
      EXPECT_EQ(second, 1) << "the second create was not refused";
      EXPECT_NE(err.find(c.second_says), std::string::npos) << err;
    } else {
      EXPECT_EQ(second, 0) << err;
      table_then = read_file_bytes(dbf);
    }
    step_go_on(&first);
    const int status = step_finish(&first);
    if (c.first_wins) {
      EXPECT_EQ(status, 0) << read_file_bytes(first.err);
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_NE(read_file_bytes(first.err).find(c.second_says), std::string::npos) << read_file_bytes(first.err);
      EXPECT_EQ(read_file_bytes(dbf), table_then) << "the loser wrote the winner's table";
    }
    EXPECT_TRUE(whole());
    EXPECT_EQ(step_run({PELMO, "check", "N.DBF"}, dir.path, &err), 0) << err;
    EXPECT_EQ(names_in(dir.path, HIDDEN_LEFT_OUT), (std::set<std::string>{"N.DBF", "N.DBT"})) << "files left beside the database";
  }
}

// A create killed once its journal named its new files, and then a memo
// file that another program makes at the memo name: the next create takes
// back only the files the killed one made, refuses the name taken, and the
// other program's memo file stays as it was.
TEST_F(CreateSteps, AMemoFileThatAnotherProgramMadeIsNeverTakenForAnOrphan) {
  Started r = step_start({STEPPED, "new", "N.DBF"}, dir.path, DB_PAIR_STEP_READY);
  ASSERT_TRUE(step_stopped(&r)) << read_file_bytes(r.err);
  step_kill(&r);
  const std::string theirs = "a memo file of another program\n";
  write_file_bytes(dbt, theirs);
  std::string err;
  EXPECT_EQ(step_run({PELMO, "new", "N.DBF"}, dir.path, &err), 1);
  EXPECT_NE(err.find("its memo file N.DBT already exists"), std::string::npos) << err;
  EXPECT_EQ(read_file_bytes(dbt), theirs);
  EXPECT_EQ(names_in(dir.path, HIDDEN_LEFT_OUT), (std::set<std::string>{"N.DBT"})) << "the killed create's files are left";
}

}  // namespace
