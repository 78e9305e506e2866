// Delete-all and create ended from outside at random moments.  A child
// process runs the job over and over (each time on the database the last
// run left), so that a signal at a random moment nearly always lands inside
// the file work rather than in a program start; the moments are counted from
// the start of its first run, at which it stops until the test lets it go
// on:
//   - SIGKILL leaves the old database or the new one with the five captions
//     it keeps, every time (the new table beside the old memo file counts as
//     the new one: see the manual);
//   - SIGTERM, SIGHUP and SIGQUIT are held while the job writes: the run
//     finishes, then the process ends by the signal, so what is left is a
//     whole database.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "console/keys.h"
#include "console/screen.h"
#include "db/memo.h"
#include "maint/jobs.h"
#include "rel_pty.h"
#include "rel_support.h"
#include "support/file_bytes.h"
#include "tools/sample_db.h"

namespace fs = std::filesystem;

namespace {

const char* const KEPT_CAPTIONS[5] = {"作者", "Version", "ｼﾞｬﾝﾙ", "", "最後の見出し"};

struct DatabaseFiles {
  std::string table, memo;
};

DatabaseFiles files_of(const std::string& table) {
  return {read_file_bytes(table), read_file_bytes(name_memo_of(table.c_str()))};
}

void put_files(const std::string& table, const DatabaseFiles& f) {
  write_file_bytes(table, f.table);
  write_file_bytes(name_memo_of(table.c_str()), f.memo);
}

// The keys of run i (from 0) of a loop.
using RunKeys = std::function<KeyList(int)>;

// Start a child in dir that runs job `times` times, run i with keys(i), and
// wait until it has stopped itself just before its first run; it goes on
// with SIGCONT.  Its output goes nowhere.
pid_t start_job_loop(int (*job)(), const RunKeys& keys, const std::string& dir, int times) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    if (chdir(dir.c_str()) != 0) _exit(3);
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);
    raise(SIGSTOP);
    for (int i = 0; i < times; ++i) {
      scr_clear();
      kbd_use_script(keys(i));
      if (job() != 1) _exit(4);
    }
    _exit(0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  EXPECT_TRUE(WIFSTOPPED(status)) << "the loop did not come to its first run";
  return pid;
}

// Let a loop that start_job_loop started go on, and wait for its end.
int wait_status(pid_t pid) {
  kill(pid, SIGCONT);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// Seconds one run of the loop takes, from a clean loop of `times` runs.
double seconds_per_run(int (*job)(), const RunKeys& keys, const std::string& dir, int times) {
  const pid_t pid = start_job_loop(job, keys, dir, times);
  double t0 = pty_now();
  int status = wait_status(pid);
  EXPECT_EQ(status, 0) << "the clean loop completes";
  return (pty_now() - t0) / times;
}

// What delete-all left: "old", "new", "new table, old memo" or what is wrong.
std::string delete_all_state(const DatabaseFiles& now, const DatabaseFiles& old_db, const DatabaseFiles& new_db) {
  if (now.table == old_db.table && now.memo == old_db.memo) return "old";
  if (now.table == new_db.table && now.memo == new_db.memo) return "new";
  if (now.table == new_db.table && now.memo == old_db.memo) return "new table, old memo";
  std::vector<std::string> records = file_records(now.table);
  std::vector<std::string> new_records = file_records(new_db.table);
  const std::string default_captions = " " + sample_caption_image(SampleDb{});
  std::string record1 = records.empty()                  ? "no record 1"
                        : records[0] == new_records[0]   ? "record 1 with the kept captions"
                        : records[0] == default_captions ? "record 1 with the default captions"
                                                         : "record 1 with other captions";
  return "a table of " + std::to_string(now.table.size()) + " bytes counting " + std::to_string(records.size()) +
         " records, " + record1 + ", a memo file of " + std::to_string(now.memo.size()) + " bytes";
}

// Runs of a clean loop that measures one run, the runs within which a signal
// comes, and a loop that only a signal ends.  The window is kept to a few
// runs: the moment within a run is what varies, and a run costs several
// fsyncs, which take tens of milliseconds on some disks, so a longer window
// only makes the test slow where the disk is slow.
constexpr int LOOP_RUNS = 20;
constexpr int WINDOW_RUNS = 5;
constexpr int ENDLESS = 1 << 30;

struct DeleteAllSetup {
  TempDir dir;
  std::string table;
  DatabaseFiles old_db, new_db;
  RunKeys keys;
  double per_run = 0;
};

// A database with kept captions and memo texts, and what one delete-all
// makes of it.
void prepare_delete_all(DeleteAllSetup* s) {
  s->table = s->dir.file("SRC.DBF");
  SampleDb db = sample_generate(500, 7, SAMPLE_MEMO_MIXED, 21);
  for (int i = 0; i < 5; ++i) db.captions[i] = KEPT_CAPTIONS[i];
  ASSERT_EQ(sample_build(s->table.c_str(), db), 0);
  s->old_db = files_of(s->table);
  const KeyList keys = line_keys(s->table) + byte_keys("yk");
  s->keys = [keys](int) { return keys; };
  ASSERT_EQ(wait_status(start_job_loop(maint_delete_all, s->keys, s->dir.path, 1)), 0);
  s->new_db = files_of(s->table);
  ASSERT_EQ(file_records(s->new_db.table).size(), 2u);
  ASSERT_EQ(file_records(s->new_db.table)[0], " " + sample_caption_image(db)) << "a delete-all keeps the captions";
  s->per_run = seconds_per_run(maint_delete_all, s->keys, s->dir.path, LOOP_RUNS);
  ASSERT_GT(s->per_run, 0);
}

TEST(KillRebuild, DeleteAllKilledAnywhereLeavesTheOldDatabaseOrTheNewOneWithItsCaptions) {
  DeleteAllSetup s;
  prepare_delete_all(&s);
  constexpr int KILLS = 40;
  std::mt19937 rng(20261222);
  std::uniform_real_distribution<double> moment(0.0, s.per_run * WINDOW_RUNS);
  int old_left = 0, new_left = 0, between = 0;
  for (int round = 0; round < KILLS; ++round) {
    for (const auto& e : fs::directory_iterator(s.dir.path)) fs::remove(e.path());
    put_files(s.table, s.old_db);
    double after = moment(rng);
    SCOPED_TRACE(testing::Message() << "kill " << round << " after " << after << " s, " << s.per_run << " s a run");
    pid_t pid = start_job_loop(maint_delete_all, s.keys, s.dir.path, ENDLESS);
    kill(pid, SIGCONT);
    pty_sleep(after);
    kill(pid, SIGKILL);
    EXPECT_EQ(wait_status(pid), 128 + SIGKILL);
    std::string state = delete_all_state(files_of(s.table), s.old_db, s.new_db);
    old_left += state == "old";
    new_left += state == "new";
    between += state == "new table, old memo";
    EXPECT_TRUE(state == "old" || state == "new" || state == "new table, old memo") << state;
  }
  std::printf(
      "[ kill   ] delete-all killed %d times (%.2f ms a run): old database %d, new %d, "
      "new table beside the old memo %d\n",
      KILLS, s.per_run * 1000, old_left, new_left, between);
}

const int HELD_SIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT};

TEST(KillRebuild, DeleteAllGetsTermHupOrQuitOnlyWithItsDatabaseWhole) {
  DeleteAllSetup s;
  prepare_delete_all(&s);
  std::mt19937 rng(20261223);
  std::uniform_real_distribution<double> moment(0.0, s.per_run * WINDOW_RUNS);
  for (int round = 0; round < 15; ++round) {
    int sig = HELD_SIGNALS[round % 3];
    double after = moment(rng);
    SCOPED_TRACE(testing::Message() << strsignal(sig) << " after " << after << " s");
    put_files(s.table, s.old_db);
    pid_t pid = start_job_loop(maint_delete_all, s.keys, s.dir.path, ENDLESS);
    kill(pid, SIGCONT);
    pty_sleep(after);
    kill(pid, sig);
    EXPECT_EQ(wait_status(pid), 128 + sig);
    std::string state = delete_all_state(files_of(s.table), s.old_db, s.new_db);
    EXPECT_TRUE(state == "old" || state == "new") << state;
  }
}

TEST(KillRebuild, CreateGetsTermHupOrQuitOnlyWithBothFilesWhole) {
  TempDir dir;
  // Run i makes N<i>.DBF, so every run makes a new database.
  auto made = [&](int i) { return dir.file("N" + std::to_string(i) + ".DBF"); };
  const RunKeys keys = [&](int i) { return line_keys(made(i)) + byte_keys("yk"); };
  ASSERT_EQ(wait_status(start_job_loop(maint_create, keys, dir.path, 1)), 0);
  const DatabaseFiles created = files_of(made(0));
  fs::remove(made(0));
  fs::remove(name_memo_of(made(0).c_str()));
  const double per_run = seconds_per_run(maint_create, keys, dir.path, LOOP_RUNS);
  std::mt19937 rng(20261224);
  std::uniform_real_distribution<double> moment(0.0, per_run * WINDOW_RUNS);
  for (int round = 0; round < 15; ++round) {
    int sig = HELD_SIGNALS[round % 3];
    double after = moment(rng);
    SCOPED_TRACE(testing::Message() << strsignal(sig) << " after " << after << " s");
    for (const auto& e : fs::directory_iterator(dir.path)) fs::remove(e.path());
    pid_t pid = start_job_loop(maint_create, keys, dir.path, ENDLESS);
    kill(pid, SIGCONT);
    pty_sleep(after);
    kill(pid, sig);
    EXPECT_EQ(wait_status(pid), 128 + sig);
    // Every run made both files whole, or (the run the signal came in
    // before it wrote) neither.
    for (const auto& e : fs::directory_iterator(dir.path)) {
      std::string table = e.path().string();
      if (table.back() == 'T') table.back() = 'F';
      DatabaseFiles now = files_of(table);
      EXPECT_TRUE(now.table == created.table && now.memo == created.memo)
          << e.path() << ": a table of " << now.table.size() << " bytes and a memo file of " << now.memo.size()
          << " bytes";
    }
  }
}

}  // namespace
