// The jobs that make a database's two files anew (pelmo clear, import
// --replace and --new, new, Pelmaint's delete-all), stopped at each of their
// named steps by the programs built for the tests (tests/support/
// step_stop.cpp): killed there, the next program that opens the database
// (pelmo check) calls it sound, and it is the old database or the new one,
// with nothing left beside it; and the races of two programs, each made to
// happen at the very moment in question:
//   - a writer that comes between the two renames of clear or import
//     --replace is kept out (refused as in use, or it waits and then writes
//     into the new database), so nothing it reports done is lost;
//   - a reader there is kept out too, never shown the new table beside the
//     old memo file;
//   - a caption set between clear's reading of the captions and its renames
//     is refused, never lost under the new database;
//   - a table changed behind the locks after the last sync is never
//     replaced.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "db/pair_replace.h"
#include "host/file_lock.h"
#include "jobs/new_database.h"
#include "rel_pty.h"
#include "rel_support.h"
#include "step_run.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace fs = std::filesystem;

namespace {

const std::string BIN = PELMO_BIN_DIR;
const std::string PELMO = BIN + "/pelmo";
const std::string STEPPED = BIN + "/pelmo_stepped";

// A table's bytes without its date of last update (bytes 1 to 3).
std::string undated(std::string table) {
  if (table.size() >= 4) table.replace(1, 3, 3, '.');
  return table;
}

struct DbState {
  bool exists = false;
  std::string table, memo;
  bool operator==(const DbState& o) const { return exists == o.exists && table == o.table && memo == o.memo; }
};
DbState state_of(const std::string& dbf) {
  DbState s;
  std::string dbt = dbf;
  dbt.back() = 'T';
  s.exists = fs::exists(dbf);
  if (s.exists) s.table = undated(read_file_bytes(dbf)), s.memo = read_file_bytes(dbt);
  return s;
}

// A job that replaces both files, as pelmo runs it in dir on D.DBF.
struct PairJob {
  const char* what;
  std::vector<std::string> args;  // after the program's path
  const char* table;              // the database it makes anew
  bool over_old;                  // the database exists before
};

// The command line of job's run of the stepped program.
std::vector<std::string> stepped_args(const PairJob& job) {
  std::vector<std::string> args = {STEPPED};
  args.insert(args.end(), job.args.begin(), job.args.end());
  return args;
}

class PairSteps : public ::testing::Test {
 protected:
  TempDir dir;
  std::string d = dir.file("D.DBF");
  void SetUp() override {
    if (!fs::exists(STEPPED)) GTEST_SKIP() << "pelmo is not built";
    SampleDb rows = sample_generate(40, 5, SAMPLE_MEMO_MIXED, 3);
    // The captions of the database it replaces, so that the columns name
    // its fields.
    rows.captions[0] = "Kept caption";
    ASSERT_EQ(sample_build(dir.file("ROWS.DBF").c_str(), rows), 0);
    ASSERT_EQ(step_run({PELMO, "export", "ROWS.DBF", "--format", "csv", "--deleted", "-o", "rows.csv"}, dir.path), 0);
    fs::remove(dir.file("ROWS.DBF"));
    fs::remove(dir.file("ROWS.DBT"));
  }
  void old_database() {
    SampleDb db = sample_generate(25, 3, SAMPLE_MEMO_MIXED, 8);
    db.captions[0] = "Kept caption";
    ASSERT_EQ(sample_build(d.c_str(), db), 0);
  }
  void reset(const PairJob& job) {
    // Everything of the databases goes, their journals and new files too.
    for (const std::string& n : names_in(dir.path, HIDDEN_LEFT_OUT))
      if (n.rfind("D.", 0) == 0 || n.rfind("N.", 0) == 0) fs::remove(dir.file(n));
    if (job.over_old) old_database();
  }
  // The steps of a whole run of job and the database it leaves.
  std::vector<std::string> steps_of(const PairJob& job, DbState* made) {
    reset(job);
    const std::string log = dir.file(".steps");
    fs::remove(log);
    Started r = step_start(stepped_args(job), dir.path, "", log);
    EXPECT_EQ(step_finish(&r), 0) << read_file_bytes(r.err);
    *made = state_of(dir.file(job.table));
    return lines_of(read_file_bytes(log));
  }
};

const PairJob PAIR_JOBS[] = {
    {"clear", {"clear", "D.DBF"}, "D.DBF", true},
    {"import --replace", {"import", "--replace", "D.DBF", "rows.csv"}, "D.DBF", true},
    {"import --new", {"import", "--new", "N.DBF", "rows.csv"}, "N.DBF", false},
    {"new", {"new", "N.DBF"}, "N.DBF", false},
};

TEST_F(PairSteps, KilledAtEveryStepTheNextCheckFindsTheOldDatabaseOrTheNewAndNothingBeside) {
  for (const PairJob& job : PAIR_JOBS) {
    SCOPED_TRACE(job.what);
    reset(job);
    const DbState old_db = state_of(dir.file(job.table));
    DbState new_db;
    const std::vector<std::string> steps = steps_of(job, &new_db);
    ASSERT_GE(steps.size(), 7u) << "the job passes the steps of a pair replacement";
    ASSERT_FALSE(new_db == old_db);
    int old_seen = 0, new_seen = 0;
    for (size_t k = 0; k < steps.size(); ++k) {
      SCOPED_TRACE("killed at " + steps[k]);
      reset(job);
      Started r = step_start(stepped_args(job), dir.path, steps[k]);
      ASSERT_TRUE(step_stopped(&r)) << "the job did not reach its step: " << read_file_bytes(r.err);
      step_kill(&r);
      if (job.over_old || fs::exists(dir.file(job.table))) {
        std::string err;
        EXPECT_EQ(step_run({PELMO, "check", job.table}, dir.path, &err), 0) << "the next check: " << err;
      } else {
        // No table: the next attempt at the database settles what was left.
        EXPECT_NE(step_run({PELMO, "check", job.table}, dir.path), 0);
      }
      const DbState now = state_of(dir.file(job.table));
      old_seen += now == old_db;
      new_seen += now == new_db;
      EXPECT_TRUE(now == old_db || now == new_db) << "neither the old database nor the new one";
      std::set<std::string> want = {"rows.csv"};
      std::string memo = job.table;
      memo.back() = 'T';
      if (job.over_old || now == new_db) want.insert({job.table, memo});
      EXPECT_EQ(names_in(dir.path, HIDDEN_LEFT_OUT), want) << "files left beside the database";
      if (HasFailure()) return;
    }
    EXPECT_GT(old_seen, 0);
    EXPECT_GT(new_seen, 0);
  }
}

// Between the two renames: the new table has its name, the old memo file
// still its own.  A writer (add, memo --set, set --captions) and a reader
// (show, export) that come then are kept out; one that waits writes into
// the new database once it is whole.
TEST_F(PairSteps, AProgramThatComesBetweenTheRenamesIsKeptOutAndLosesNothing) {
  write_file_bytes(dir.file("text.txt"), "a memo text written while the database was replaced\n");
  write_file_bytes(dir.file("NEWFILE.TXT"), "a file to catalogue\n");
  const std::vector<std::vector<std::string>> comers = {
      {"add", "D.DBF", "NEWFILE.TXT"},
      {"memo", "D.DBF", "3", "--set", "text.txt"},
      {"set", "D.DBF", "1", "--captions", "FIELD_A=set meanwhile"},
      {"show", "D.DBF"},
      {"export", "D.DBF", "--format", "csv", "-o", "out.csv"},
  };
  for (const PairJob& job : PAIR_JOBS) {
    if (!job.over_old) continue;
    SCOPED_TRACE(job.what);
    for (const auto& comer : comers) {
      SCOPED_TRACE(comer[0]);
      reset(job);
      Started r = step_start(stepped_args(job), dir.path, DB_PAIR_STEP_TABLE_PUT);
      ASSERT_TRUE(step_stopped(&r)) << read_file_bytes(r.err);
      expect_refused_as_in_use(PELMO, comer, dir.path);
      step_go_on(&r);
      EXPECT_EQ(step_finish(&r), 0) << read_file_bytes(r.err);
      std::string err;
      EXPECT_EQ(step_run({PELMO, "check", "D.DBF"}, dir.path, &err), 0) << err;
      fs::remove(dir.file("out.csv"));
    }
  }
}

// The same writer with --wait: it waits for the lock of the new table, and
// once the job is done it writes into the new database, which keeps it.
TEST_F(PairSteps, AWriterThatWaitsBetweenTheRenamesWritesIntoTheNewDatabase) {
  write_file_bytes(dir.file("NEWFILE.TXT"), "a file to catalogue\n");
  write_file_bytes(dir.file("text.txt"), "its memo text\n");
  for (const PairJob& job : PAIR_JOBS) {
    if (!job.over_old) continue;
    SCOPED_TRACE(job.what);
    reset(job);
    Started r = step_start(stepped_args(job), dir.path, DB_PAIR_STEP_TABLE_PUT);
    ASSERT_TRUE(step_stopped(&r)) << read_file_bytes(r.err);
    // It stops once it has opened the table and waits for its lock.
    Started add = step_start({STEPPED, "add", "--wait", "60", "D.DBF", "NEWFILE.TXT", "--memo-from", "text.txt"},
                             dir.path, HOST_LOCK_STEP_WAITING);
    ASSERT_TRUE(step_stopped(&add)) << "add did not come to wait for the lock: " << read_file_bytes(add.err);
    step_go_on(&add);
    step_go_on(&r);
    EXPECT_EQ(step_finish(&r), 0) << read_file_bytes(r.err);
    EXPECT_EQ(step_finish(&add), 0) << read_file_bytes(add.err);
    std::string err;
    EXPECT_EQ(step_run({PELMO, "check", "D.DBF"}, dir.path, &err), 0) << err;
    const std::string shown = read_file_bytes(add.out);
    ASSERT_FALSE(shown.empty());
    const std::string record = shown.substr(0, shown.find('\t'));
    Started memo = step_start({PELMO, "memo", "D.DBF", record}, dir.path, "");
    EXPECT_EQ(step_finish(&memo), 0);
    EXPECT_EQ(read_file_bytes(memo.out), "its memo text\n") << "the text added after the job is lost";
  }
}

// Clear holds its lock from the reading of the captions to the renames: a
// caption set in between is refused, and the new database has the captions
// it read.
TEST_F(PairSteps, ACaptionSetWhileClearWorksIsRefusedNeverLost) {
  for (const char* step : {JOB_STEP_CAPTIONS_READ, DB_PAIR_STEP_BEGUN, DB_PAIR_STEP_READY}) {
    SCOPED_TRACE(step);
    reset(PAIR_JOBS[0]);
    Started r = step_start({STEPPED, "clear", "D.DBF"}, dir.path, step);
    ASSERT_TRUE(step_stopped(&r));
    std::string err;
    EXPECT_EQ(step_run({PELMO, "set", "D.DBF", "1", "--captions", "FIELD_A=set meanwhile"}, dir.path, &err), 3) << err;
    step_go_on(&r);
    EXPECT_EQ(step_finish(&r), 0) << read_file_bytes(r.err);
    const std::string table = read_file_bytes(d);
    EXPECT_NE(table.find("Kept caption"), std::string::npos) << "the caption read is not the one kept";
    EXPECT_EQ(table.find("set meanwhile"), std::string::npos);
  }
}

// A program that takes no lock changes the old table after the job's last
// sync: the check directly before the first rename sees it; the job says
// so, the change stays, and nothing of the job is left.
TEST_F(PairSteps, ATableChangedAfterTheLastSyncIsLeftAsItWas) {
  for (const PairJob& job : PAIR_JOBS) {
    if (!job.over_old) continue;
    SCOPED_TRACE(job.what);
    reset(job);
    Started r = step_start(stepped_args(job), dir.path, DB_PAIR_STEP_READY);
    ASSERT_TRUE(step_stopped(&r));
    std::string table = read_file_bytes(d);
    table += "written by a program that takes no lock";
    write_file_bytes(d, table);
    step_go_on(&r);
    EXPECT_EQ(step_finish(&r), 1);
    EXPECT_NE(read_file_bytes(r.err).find("changed meanwhile"), std::string::npos) << read_file_bytes(r.err);
    EXPECT_EQ(read_file_bytes(d), table);
    EXPECT_EQ(names_in(dir.path, HIDDEN_LEFT_OUT), (std::set<std::string>{"D.DBF", "D.DBT", "rows.csv"}));
  }
}

// Killed between its renames, import --replace leaves its journal:
// PELMOTXT, a reader, settles it like every program before it reads the
// table.
TEST_F(PairSteps, PelmotxtSettlesTheJournalBeforeItReads) {
  reset(PAIR_JOBS[1]);
  Started r = step_start({STEPPED, "import", "--replace", "D.DBF", "rows.csv"}, dir.path, DB_PAIR_STEP_TABLE_PUT);
  ASSERT_TRUE(step_stopped(&r));
  step_kill(&r);
  ASSERT_TRUE(fs::exists(dir.file("D.DBF.journal")));
  const std::string new_table = read_file_bytes(d);
  EXPECT_EQ(step_run({BIN + "/PELMOTXT", "D.DBF", "out.txt", "SDF"}, dir.path), 0);
  EXPECT_FALSE(fs::exists(dir.file("D.DBF.journal")));
  EXPECT_FALSE(fs::exists(dir.file("D.DBT.replacing")));
  EXPECT_EQ(read_file_bytes(d), new_table);
  std::string err;
  EXPECT_EQ(step_run({PELMO, "check", "D.DBF"}, dir.path, &err), 0) << err;
}

// A user who may not write the directory cannot settle the journal: every
// program refuses the database with the reason and leaves it as it is, and
// the owner's next program settles it.
TEST_F(PairSteps, AJournalThatThisUserCannotSettleIsRefusedAndLeft) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run a program as another user";
  reset(PAIR_JOBS[0]);
  Started r = step_start({STEPPED, "clear", "D.DBF"}, dir.path, DB_PAIR_STEP_TABLE_PUT);
  ASSERT_TRUE(step_stopped(&r));
  step_kill(&r);
  fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  for (const std::string& n : names_in(dir.path, HIDDEN_LEFT_OUT))
    fs::permissions(dir.file(n),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  const std::set<std::string> before = names_in(dir.path, HIDDEN_LEFT_OUT);
  const std::string table = read_file_bytes(d), memo = read_file_bytes(dir.file("D.DBT"));
  // Its standard error, in a file the other user may write.
  const std::string err_file = dir.file(".other-err");
  write_file_bytes(err_file, "");
  fs::permissions(err_file, fs::perms::all);
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;  // a piece of its standard error
  } readers[] = {
      {{PELMO, "show", "D.DBF"}, 2, "may not write (Permission denied), so it cannot finish that job (D.DBF.journal)"},
      {{PELMO, "check", "D.DBF"}, 2, "(D.DBF.journal)"},
      {{BIN + "/PELMOTXT", "D.DBF", "/dev/null", "SDF"}, 1, ""},
  };
  for (const auto& c : readers) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const pid_t pid = fork();
    if (pid == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(120);
      if (chdir(dir.path.c_str()) != 0 || !freopen("/dev/null", "w", stdout) || !freopen(err_file.c_str(), "w", stderr))
        _exit(121);
      std::vector<char*> argv;
      for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == c.status) << "status " << st << ": " << read_file_bytes(err_file);
    EXPECT_NE(read_file_bytes(err_file).find(c.says), std::string::npos) << read_file_bytes(err_file);
    EXPECT_EQ(names_in(dir.path, HIDDEN_LEFT_OUT), before);
    EXPECT_EQ(read_file_bytes(d), table);
    EXPECT_EQ(read_file_bytes(dir.file("D.DBT")), memo);
  }
  std::string err;
  EXPECT_EQ(step_run({PELMO, "check", "D.DBF"}, dir.path, &err), 0) << "the owner's next program: " << err;
  EXPECT_FALSE(fs::exists(dir.file("D.DBF.journal")));
}

// Pelmaint's delete-all, on a pseudo terminal, killed at each step after
// its Yes.
TEST_F(PairSteps, DeleteAllKilledAtEveryStepLeavesTheOldDatabaseOrTheNew) {
  const std::string stepped = BIN + "/Pelmaint_stepped";
  reset(PAIR_JOBS[0]);
  const DbState old_db = state_of(d);
  // The new database: clear's, which is the same job.
  ASSERT_EQ(step_run({PELMO, "clear", "D.DBF"}, dir.path), 0);
  const DbState new_db = state_of(d);
  const std::vector<std::string> steps = {DB_PAIR_STEP_BEGUN, DB_PAIR_STEP_MADE,      DB_PAIR_STEP_FORCED,
                                          DB_PAIR_STEP_READY, DB_PAIR_STEP_TABLE_PUT, DB_PAIR_STEP_MEMO_PUT,
                                          DB_PAIR_STEP_ENDED};
  int old_seen = 0, new_seen = 0;
  for (const std::string& step : steps) {
    SCOPED_TRACE("killed at " + step);
    reset(PAIR_JOBS[0]);
    setenv("PELMO_TEST_STOP_AT", step.c_str(), 1);
    PtyRun run_pty;
    const bool asked = pty_reach_question(&run_pty, PTY_DELETE_ALL, dir.path, d, "", stepped);
    unsetenv("PELMO_TEST_STOP_AT");
    ASSERT_TRUE(asked);
    pty_type(&run_pty, "y");
    ASSERT_TRUE(pty_wait_stop(&run_pty, 60)) << "Pelmaint did not reach its step";
    kill(run_pty.pid, SIGKILL);
    pty_finish(&run_pty, 10);
    std::string err;
    EXPECT_EQ(step_run({PELMO, "check", "D.DBF"}, dir.path, &err), 0) << err;
    const DbState now = state_of(d);
    old_seen += now == old_db;
    new_seen += now == new_db;
    EXPECT_TRUE(now == old_db || now == new_db) << "neither the old database nor the new one";
    EXPECT_EQ(names_in(dir.path, HIDDEN_LEFT_OUT), (std::set<std::string>{"D.DBF", "D.DBT", "rows.csv"}));
  }
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
}

}  // namespace
