// Pelmaint ended from outside while a long job writes, on a pseudo terminal
// as a person runs it:
//   - SIGTERM, SIGHUP and SIGQUIT while a pack writes are held until the pack
//     has finished, then Pelmaint ends by that signal;
//   - the same signals while a copy writes stop it after the record it is at,
//     and the target files it made are removed.
// The signal comes while the job is at work: the build of the program for
// the tests stops at the end of its second slice of records (a named step),
// gets the signal there and is let go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/memo.h"
#include "jobs/copy.h"
#include "jobs/new_database.h"
#include "jobs/pack.h"
#include "rel_pty.h"
#include "rel_support.h"
#include "step_run.h"
#include "support/file_bytes.h"
#include "tools/sample_db.h"

namespace fs = std::filesystem;

namespace {

const std::string PELMAINT_STEPPED = std::string(PELMO_BIN_DIR) + "/Pelmaint_stepped";
const std::string PELMO_STEPPED = std::string(PELMO_BIN_DIR) + "/pelmo_stepped";

// The step at which the signals come: the end of a job's second slice, so
// that records were written before it and more are still to come.
std::string second_slice_of(const char* step) { return std::string(step) + "#2"; }

// A 64-bit digest of a file's bytes, read in pieces (the tables here are
// hundreds of megabytes).
uint64_t file_digest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  uint64_t h = 1469598103934665603ull;
  std::vector<char> buf(1 << 20);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      h ^= static_cast<unsigned char>(buf[static_cast<size_t>(i)]);
      h *= 1099511628211ull;
    }
  }
  return h;
}

// A run to the end: Yes, then a key at the completion text.
void clean_run(PtyJob job, const std::string& dir, const std::string& name, const std::string& target = "") {
  PtyRun run;
  if (!pty_reach_question(&run, job, dir, name, target)) {
    pty_finish(&run, 5);
    return;
  }
  pty_type(&run, "y");
  EXPECT_TRUE(pty_wait_text(&run, u8s(u8"確認後どれかキーを押して下さい"), 120)) << "the clean run did not finish";
  pty_type(&run, "k");
  EXPECT_EQ(pty_finish(&run, 10), 0) << "the clean run ends normally";
}

// A run of the program built for the tests that gets sig while it is
// stopped at step after Yes, and is then let go on.  Returns its status.
int signalled_run(PtyJob job, const std::string& dir, const std::string& name, const std::string& target, int sig,
                  const std::string& step) {
  PtyRun run;
  setenv("PELMO_TEST_STOP_AT", step.c_str(), 1);
  const bool asked = pty_reach_question(&run, job, dir, name, target, PELMAINT_STEPPED);
  unsetenv("PELMO_TEST_STOP_AT");
  if (!asked) {
    pty_finish(&run, 5);
    return -1;
  }
  pty_type(&run, "y");
  if (!pty_wait_stop(&run, 60)) {
    ADD_FAILURE() << "Pelmaint did not reach " << step;
    return pty_finish(&run, 5);
  }
  kill(run.pid, sig);
  kill(run.pid, SIGCONT);
  return pty_finish(&run, 60);
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

struct DatabaseFiles {
  std::string table, memo;
};

DatabaseFiles files_of(const std::string& table) {
  return {read_file_bytes(table), read_file_bytes(name_memo_of(table.c_str()))};
}

TEST(PelmaintKill, APackGetsTermHupOrQuitOnlyAfterItHasFinished) {
  TempDir dir;
  const std::string original = dir.file("ORIG.DBF"), table = dir.file("WORK.DBF");
  // Some ten slices of Pelmaint's pack.  The pack reads the table alone:
  // the memo fields stay blank.
  constexpr int32_t RECORDS = 40000;
  ASSERT_EQ(sample_build_generated(original.c_str(), RECORDS, 10, SAMPLE_MEMO_NONE, 31), 0);
  auto fresh_copy = [&] {
    fs::copy_file(original, table, fs::copy_options::overwrite_existing);
    fs::copy_file(name_memo_of(original.c_str()), name_memo_of(table.c_str()), fs::copy_options::overwrite_existing);
  };
  fresh_copy();
  clean_run(PTY_PACK, dir.path, table);
  const uint64_t packed = file_digest(table);
  std::string head(12, '\0');
  std::ifstream(table, std::ios::binary).read(head.data(), 12);
  ASSERT_EQ(file_count(head), static_cast<uint32_t>(RECORDS + 2 - RECORDS / 10)) << "the clean run packs";
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    fresh_copy();
    EXPECT_EQ(signalled_run(PTY_PACK, dir.path, table, "", sig, second_slice_of(JOB_STEP_PACK_SLICE)), 128 + sig)
        << "Pelmaint ends by the signal";
    EXPECT_EQ(file_digest(table), packed) << "the pack did not finish first";
  }
}

TEST(PelmaintKill, ACopyGetsTermHupOrQuitAndRemovesTheTargetItMade) {
  TempDir dir;
  const std::string source = dir.file("SRC.DBF"), target = dir.file("NEW.DBF");
  // Some ten slices of Pelmaint's copy.
  ASSERT_EQ(sample_build_generated(source.c_str(), 3000, 10, SAMPLE_MEMO_MIXED, 32), 0);
  const DatabaseFiles source_before = files_of(source);
  clean_run(PTY_COPY, dir.path, source, target);
  ASSERT_TRUE(exists(target));
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove(target);
    fs::remove(name_memo_of(target.c_str()));
    EXPECT_EQ(signalled_run(PTY_COPY, dir.path, source, target, sig, second_slice_of(JOB_STEP_COPY_SLICE)), 128 + sig)
        << "Pelmaint ends by the signal";
    EXPECT_FALSE(exists(target)) << "the partial target table is still there";
    EXPECT_FALSE(exists(name_memo_of(target.c_str()))) << "the partial target memo file is still there";
    DatabaseFiles source_now = files_of(source);
    EXPECT_TRUE(source_now.table == source_before.table && source_now.memo == source_before.memo)
        << "the source changed";
  }
}

TEST(PelmaintKill, ACreateGetsTermHupOrQuitOnlyAfterItHasFinished) {
  TempDir dir;
  const std::string table = dir.file("NEW.DBF");
  clean_run(PTY_CREATE, dir.path, table);
  const DatabaseFiles whole = files_of(table);
  ASSERT_GT(whole.table.size(), 0u) << "the clean run creates";
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove(table);
    fs::remove(name_memo_of(table.c_str()));
    // The signal comes once both files are made and before any record.
    EXPECT_EQ(signalled_run(PTY_CREATE, dir.path, table, "", sig, JOB_STEP_CREATE_MADE), 128 + sig)
        << "Pelmaint ends by the signal";
    const DatabaseFiles now = files_of(table);
    // Why the bytes after the date: a run past midnight dates its table anew.
    EXPECT_EQ(now.table.substr(4), whole.table.substr(4)) << "the create did not finish first";
    EXPECT_EQ(now.memo, whole.memo) << "the create did not finish first";
  }
}

// pelmo compact does the copy's work without a screen: the same signals and
// Ctrl-C stop it after a record, and the files it made (under their
// temporary names) are removed.
TEST(PelmaintKill, PelmoCompactGetsTermHupQuitOrIntAndRemovesTheTargetItMade) {
  if (!fs::exists(PELMO_STEPPED)) GTEST_SKIP() << "pelmo is not built";
  TempDir dir;
  const std::string source = dir.file("SRC.DBF"), target = dir.file("NEW.DBF");
  // Some ten slices of pelmo's copy.
  ASSERT_EQ(sample_build_generated(source.c_str(), 10000, 10, SAMPLE_MEMO_MIXED, 34), 0);
  const std::vector<std::string> args = {PELMO_STEPPED, "compact", source, target};
  Started clean = step_start(args, dir.path, "", "", false);
  ASSERT_EQ(step_finish(&clean), 0) << "the clean compact";
  ASSERT_TRUE(exists(target));
  auto names_in_dir = [&] {
    std::string names;
    std::vector<std::string> all;
    for (const auto& e : fs::directory_iterator(dir.path)) all.push_back(e.path().filename().string());
    std::sort(all.begin(), all.end());
    for (const std::string& n : all) names += n + " ";
    return names;
  };
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove(target);
    fs::remove(name_memo_of(target.c_str()));
    Started r = step_start(args, dir.path, second_slice_of(JOB_STEP_COPY_SLICE), "", false);
    ASSERT_TRUE(step_stopped(&r)) << "pelmo compact did not reach its second slice";
    kill(r.pid, sig);
    step_go_on(&r);
    EXPECT_EQ(step_finish(&r), 128 + sig) << "pelmo ends by the signal";
    EXPECT_FALSE(exists(target)) << "the partial target table is still there";
    EXPECT_FALSE(exists(name_memo_of(target.c_str()))) << "the partial target memo file is still there";
    EXPECT_EQ(names_in_dir(), "SRC.DBF SRC.DBT ") << "a file made was left";
  }
}

}  // namespace
