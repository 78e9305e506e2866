// Pelmaint ended from outside while a long job writes, on a pseudo terminal
// as a person runs it:
//   - SIGTERM, SIGHUP and SIGQUIT while a pack writes are held until the pack
//     has finished, then Pelmaint ends by that signal;
//   - the same signals while a copy writes stop it after the record it is at,
//     and the target files it made are removed.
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
#include "rel_pty.h"
#include "rel_support.h"
#include "support/file_bytes.h"
#include "tools/sample_db.h"

namespace fs = std::filesystem;

namespace {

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

// Run job on the pseudo terminal up to the question, answer Yes and return
// the moment of the answer; false when the question did not come.
bool answer_yes(PtyRun* run, PtyJob job, const std::string& dir, const std::string& name, const std::string& target,
                double* yes_at) {
  if (!pty_reach_question(run, job, dir, name, target)) return false;
  *yes_at = pty_now();
  pty_type(run, "y");
  return true;
}

// A run to the end: Yes, then a key at the completion text.  Returns the
// seconds from Yes to that text.
double clean_run(PtyJob job, const std::string& dir, const std::string& name, const std::string& target = "") {
  PtyRun run;
  double yes_at = 0;
  if (!answer_yes(&run, job, dir, name, target, &yes_at)) {
    pty_finish(&run, 5);
    return -1;
  }
  bool done = pty_wait_text(&run, u8s(u8"確認後どれかキーを押して下さい"), 120);
  double took = pty_now() - yes_at;
  EXPECT_TRUE(done) << "the clean run did not finish";
  pty_type(&run, "k");
  EXPECT_EQ(pty_finish(&run, 10), 0) << "the clean run ends normally";
  return took;
}

// A run that gets sig `after` seconds after Yes.  Returns Pelmaint's status.
int signalled_run(PtyJob job, const std::string& dir, const std::string& name, const std::string& target, int sig,
                  double after) {
  PtyRun run;
  double yes_at = 0;
  if (!answer_yes(&run, job, dir, name, target, &yes_at)) {
    pty_finish(&run, 5);
    return -1;
  }
  double wait = yes_at + after - pty_now();
  // Why drain while waiting: a program that writes to a full terminal stops.
  pty_drain(&run, wait);
  kill(run.pid, sig);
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
  // Enough records for the pack to run a good part of a second (the signals
  // come halfway through it), few enough that the sanitizer build makes them
  // in seconds.  The pack reads the table alone, and a memo text for each
  // record would make a memo file of 512 MB: their memo fields stay blank.
  constexpr int32_t RECORDS = 1000000;
  ASSERT_EQ(sample_build_generated(original.c_str(), RECORDS, 10, SAMPLE_MEMO_NONE, 31), 0);
  auto fresh_copy = [&] {
    fs::copy_file(original, table, fs::copy_options::overwrite_existing);
    fs::copy_file(name_memo_of(original.c_str()), name_memo_of(table.c_str()), fs::copy_options::overwrite_existing);
  };
  fresh_copy();
  double full = clean_run(PTY_PACK, dir.path, table);
  ASSERT_GT(full, 0);
  const uint64_t packed = file_digest(table);
  std::string head(12, '\0');
  std::ifstream(table, std::ios::binary).read(head.data(), 12);
  ASSERT_EQ(file_count(head), static_cast<uint32_t>(RECORDS + 2 - RECORDS / 10)) << "the clean run packs";
  const double after = full > 0.5 ? 0.25 : full / 2;
  std::printf("[ signal ] a pack of %d records takes %.2f s; the signals come %.2f s after Yes\n", RECORDS + 2, full, after);
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    fresh_copy();
    EXPECT_EQ(signalled_run(PTY_PACK, dir.path, table, "", sig, after), 128 + sig) << "Pelmaint ends by the signal";
    EXPECT_EQ(file_digest(table), packed) << "the pack did not finish first";
  }
}

TEST(PelmaintKill, ACopyGetsTermHupOrQuitAndRemovesTheTargetItMade) {
  TempDir dir;
  const std::string source = dir.file("SRC.DBF"), target = dir.file("NEW.DBF");
  ASSERT_EQ(sample_build_generated(source.c_str(), 30000, 10, SAMPLE_MEMO_MIXED, 32), 0);
  const DatabaseFiles source_before = files_of(source);
  double full = clean_run(PTY_COPY, dir.path, source, target);
  ASSERT_GT(full, 0);
  ASSERT_TRUE(exists(target));
  std::printf("[ signal ] a copy of 30002 records takes %.2f s; the signals come after a third of it\n", full);
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove(target);
    fs::remove(name_memo_of(target.c_str()));
    EXPECT_EQ(signalled_run(PTY_COPY, dir.path, source, target, sig, full / 3), 128 + sig) << "Pelmaint ends by the signal";
    EXPECT_FALSE(exists(target)) << "the partial target table is still there";
    EXPECT_FALSE(exists(name_memo_of(target.c_str()))) << "the partial target memo file is still there";
    DatabaseFiles source_now = files_of(source);
    EXPECT_TRUE(source_now.table == source_before.table && source_now.memo == source_before.memo) << "the source changed";
  }
}

// pelmo compact does the copy's work without a screen: the same signals and
// Ctrl-C stop it after a record, and the files it made (under their
// temporary names) are removed.
TEST(PelmaintKill, PelmoCompactGetsTermHupQuitOrIntAndRemovesTheTargetItMade) {
  TempDir dir;
  const std::string source = dir.file("SRC.DBF"), target = dir.file("NEW.DBF");
  const std::string pelmo = std::string(PELMO_BIN_DIR) + "/pelmo";
  ASSERT_EQ(sample_build_generated(source.c_str(), 30000, 10, SAMPLE_MEMO_MIXED, 34), 0);
  auto start = [&] {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.path.c_str()) != 0) _exit(126);
      for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) signal(sig, SIG_DFL);
      execl(pelmo.c_str(), pelmo.c_str(), "compact", source.c_str(), target.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  };
  auto status_of = [](pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  };
  double t0 = pty_now();
  ASSERT_EQ(status_of(start()), 0) << "the clean compact";
  const double full = pty_now() - t0;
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
    pid_t pid = start();
    pty_sleep(full / 3);
    kill(pid, sig);
    EXPECT_EQ(status_of(pid), 128 + sig) << "pelmo ends by the signal";
    EXPECT_FALSE(exists(target)) << "the partial target table is still there";
    EXPECT_FALSE(exists(name_memo_of(target.c_str()))) << "the partial target memo file is still there";
    EXPECT_EQ(names_in_dir(), "SRC.DBF SRC.DBT ") << "a file made was left";
  }
}

}  // namespace
