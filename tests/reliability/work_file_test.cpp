// The compacting copy's work file PELMO.$WK in a directory that other users
// may write: whatever another user left at that name stops the copy with
// code 7 before the question and stays exactly as it was, and a link swapped in at the name while
// the copy runs can never put another file into the new memo file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "maint/jobs.h"
#include "rel_support.h"
#include "support/hostile_name.h"
#include "tools/sample_db.h"

namespace {

const char WORK[] = "PELMO.$WK";

KeyList copy_keys(const TempDir& dir) {
  return line_keys(dir.file("SRC.DBF")) + line_keys(dir.file("NEW.DBF")) + byte_keys("yk");
}

void make_source(const TempDir& dir, int32_t records) {
  ASSERT_EQ(sample_build(dir.file("SRC.DBF").c_str(), sample_generate(records, 5, SAMPLE_MEMO_MIXED, 7)), 0);
}

TEST(WorkFile, ANameThatIsNoPlainFileStopsTheCopyWithCode7AndStaysAsItWas) {
  for (const HostileCase& c : hostile_cases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    make_source(dir, 6);
    const std::string work = dir.file(WORK), victim = dir.file("VICTIM");
    ASSERT_EQ(make_hostile(c.kind, work, victim), "");
    const NameSnapshot work_before = snapshot_name(work), victim_before = snapshot_name(victim);
    const std::string source = read_file_bytes(dir.file("SRC.DBF")), source_memo = read_file_bytes(dir.file("SRC.DBT"));

    JobOutcome o = run_job_isolated(maint_copy_compact, copy_keys(dir), dir.path);
    EXPECT_TRUE(o.returned) << describe(o);
    EXPECT_EQ(o.result, 0) << describe(o);
    EXPECT_EQ(o.code, 7) << describe(o);
    EXPECT_EQ(snapshot_difference(work_before, snapshot_name(work)), "") << "the work file's name";
    EXPECT_EQ(snapshot_difference(victim_before, snapshot_name(victim)), "") << "the file it leads to";
    EXPECT_FALSE(snapshot_name(victim + ".gone").exists) << "a dangling link's target is not made";
    // Why nothing at all: the work file is checked before the question.
    EXPECT_FALSE(snapshot_name(dir.file("NEW.DBF")).exists) << "the target table is made";
    EXPECT_FALSE(snapshot_name(dir.file("NEW.DBT")).exists) << "the target memo file is made";
    EXPECT_TRUE(read_file_bytes(dir.file("SRC.DBF")) == source && read_file_bytes(dir.file("SRC.DBT")) == source_memo)
        << "the source is untouched";
  }
}

// Once the copy has made PELMO.$WK, a second process puts a symbolic link to
// another file at that name over and over, as fast as it can.  The copy
// works through the descriptor it opened: its target is byte for byte the
// target of an undisturbed copy, and the other file is untouched.
TEST(WorkFile, ALinkSwappedInAtTheNameWhileTheCopyRunsChangesNothing) {
  TempDir clean;
  make_source(clean, 60);
  ASSERT_EQ(run_job_here(maint_copy_compact, copy_keys(clean), clean.path), 1);
  const std::string want_table = read_file_bytes(clean.file("NEW.DBF")),
                    want_memo = read_file_bytes(clean.file("NEW.DBT"));
  ASSERT_GT(file_count(want_table), 40u) << "caption, help and the unmarked file records";

  constexpr int RUNS = 25;
  for (int run = 1; run <= RUNS; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    TempDir dir;
    make_source(dir, 60);
    const std::string work = dir.file(WORK), victim = dir.file("VICTIM"), link = dir.file("LINK");
    ASSERT_EQ(make_hostile(HOSTILE_SYMLINK, link, victim), "");
    ASSERT_EQ(std::remove(link.c_str()), 0);
    const NameSnapshot victim_before = snapshot_name(victim);

    pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
      struct stat st;
      while (lstat(work.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) usleep(50);
      for (;;) {
        if (symlink(victim.c_str(), link.c_str()) == 0) rename(link.c_str(), work.c_str());
      }
    }
    JobOutcome o = run_job_isolated(maint_copy_compact, copy_keys(dir), dir.path);
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);

    EXPECT_TRUE(o.returned && o.result == 1) << describe(o);
    EXPECT_TRUE(read_file_bytes(dir.file("NEW.DBF")) == want_table) << "the new table is the undisturbed copy's";
    EXPECT_TRUE(read_file_bytes(dir.file("NEW.DBT")) == want_memo) << "the new memo file holds the source's texts only";
    EXPECT_EQ(read_file_bytes(dir.file("NEW.DBT")).find(victim_before.contents), std::string::npos)
        << "the other file's text went into the new memo file";
    EXPECT_EQ(snapshot_difference(victim_before, snapshot_name(victim)), "") << "the other file";
    if (HasFailure()) break;
  }
}

}  // namespace
