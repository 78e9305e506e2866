// A save cut by a kill: SIGKILL at any moment leaves, once the next program
// has settled the database's journal, every record the old one or every
// record the new one, and a record that names a new memo text finds it
// whole; SIGTERM (and SIGHUP) are held until the save is over, so they
// leave all the records old or all new.  The save runs in a child process
// that is killed at random moments of a run.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "db/memo.h"
#include "host/clock.h"
#include "pelmo/browse/browse_fixture.h"
#include "pelmo/browse/save.h"

namespace {

constexpr int RECORDS = 3000;
constexpr int KILLS = 10;
constexpr int MAX_ROUNDS = 50;

std::string new_value(int32_t rec) {
  std::string v = "saved value of record " + std::to_string(rec);
  v.resize(30, ' ');
  return v;
}

std::string new_memo(int32_t rec) {
  return "the new text of record " + std::to_string(rec) + "\r\nits second line\r\n";
}

struct SaveRun {
  TempDir dir;
  std::string dbf = dir.file("K.DBF"), dbt = dir.file("K.DBT");
  std::string old_table, old_memo;
  PendingEdits pending;

  SaveRun() {
    EXPECT_EQ(sample_build_generated(dbf.c_str(), RECORDS, 0, SAMPLE_MEMO_SHORT, 9), 0);
    old_table = read_file_bytes(dbf);
    old_memo = read_file_bytes(dbt);
    pending_begin(&pending);
    for (int32_t rec = 3; rec < 3 + RECORDS; ++rec) {
      const auto* read = reinterpret_cast<const unsigned char*>(old_table.data() + flag_at(rec));
      pending_set_field(&pending, rec, read, 4, new_value(rec).data());
      if (rec % 5 == 0) pending_set_memo(&pending, rec, read, new_memo(rec));
    }
  }
  void put_back() {
    write_file_bytes(dbf, old_table);
    write_file_bytes(dbt, old_memo);
  }
  // A child process that saves and ends.
  pid_t start() {
    const pid_t pid = fork();
    if (pid == 0) {
      PendingEdits p = pending;
      const SaveOutcome out = browse_save(dbf.c_str(), &p);
      _exit(out.written == RECORDS && out.failure.empty() ? 0 : 1);
    }
    return pid;
  }
  static int status_of(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // What each record holds: "old", "new", or what is wrong; *olds and *news
  // count them.
  std::string judge(int* olds, int* news) const {
    const std::string table = read_file_bytes(dbf), memo = read_file_bytes(dbt);
    *olds = *news = 0;
    if (table.size() != old_table.size()) return "the table's size changed";
    if (table.compare(4, LAYOUT_HEADER_LENGTH - 4, old_table, 4, LAYOUT_HEADER_LENGTH - 4) != 0)
      return "the header changed";
    if (memo.compare(512, old_memo.size() - 512, old_memo, 512) != 0) return "a memo text that was there changed";
    for (int32_t rec = 3; rec < 3 + RECORDS; ++rec) {
      const size_t at = static_cast<size_t>(flag_at(rec));
      const std::string now = table.substr(at, LAYOUT_RECORD_LENGTH), was = old_table.substr(at, LAYOUT_RECORD_LENGTH);
      if (now == was) {
        ++*olds;
        continue;
      }
      std::string want = was;
      want.replace(1 + LAYOUT_FIELD_AT[4].offset, 30, new_value(rec));
      const size_t source = 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset;
      if (rec % 5 == 0) {
        const int32_t block = dbt_field_block(now.c_str() + source);
        const size_t from = static_cast<size_t>(block) * DBT_BLOCK;
        if (from < old_memo.size()) return "record " + std::to_string(rec) + " names an old block";
        if (memo.compare(from, new_memo(rec).size() + 1, new_memo(rec) + "\x1A") != 0)
          return "record " + std::to_string(rec) + " names a text that is not its new one whole";
        want.replace(source, 10, now.substr(source, 10));
      }
      if (now != want) return "record " + std::to_string(rec) + " is neither old nor new";
      ++*news;
    }
    return "";
  }
};

TEST(SaveKill, AKillAtAnyMomentLeavesEveryRecordOldOrNew) {
  SaveRun s;
  double full = 0;
  for (int i = 0; i < 3; ++i) {
    s.put_back();
    const double t0 = host_seconds();
    ASSERT_EQ(SaveRun::status_of(s.start()), 0);
    full = std::max(full, host_seconds() - t0);
    int olds = 0, news = 0;
    ASSERT_EQ(s.judge(&olds, &news), "");
    ASSERT_EQ(news, RECORDS);
  }
  std::mt19937 rng(20261102);
  std::uniform_real_distribution<double> moment(0.0, full * 1.2);
  int killed = 0, mixed = 0, rounds = 0;
  for (; rounds < MAX_ROUNDS && killed < KILLS; ++rounds) {
    s.put_back();
    const double after = moment(rng);
    const pid_t pid = s.start();
    const double until = host_seconds() + after;
    while (host_seconds() < until) usleep(200);
    kill(pid, SIGKILL);
    const int status = SaveRun::status_of(pid);
    killed += status == 128 + SIGKILL;
    // The next program that opens the database (the browser again) settles
    // what the kill left.
    BrowseSource again;
    std::string why;
    EXPECT_EQ(source_open(&again, s.dbf.c_str(), &why), 0) << why;
    int olds = 0, news = 0;
    EXPECT_EQ(s.judge(&olds, &news), "") << "killed after " << after << " s of " << full << " s";
    mixed += olds > 0 && news > 0;
  }
  EXPECT_GT(killed, 0);
  std::printf(
      "[ kill   ] browse save of %d records: %d of %d runs killed, %d of them left some records old and others new"
      " (a save takes %.3f s)\n",
      RECORDS, killed, rounds, mixed, full);
  EXPECT_EQ(mixed, 0) << "a save is one change, all or nothing";
}

TEST(SaveKill, TerminationDuringASaveWaitsForItsEnd) {
  SaveRun s;
  for (int sig : {SIGTERM, SIGHUP}) {
    for (double after : {0.0, 0.005, 0.02, 0.05}) {
      s.put_back();
      const pid_t pid = s.start();
      const double until = host_seconds() + after;
      while (host_seconds() < until) usleep(200);
      kill(pid, sig);
      const int status = SaveRun::status_of(pid);
      EXPECT_TRUE(status == 0 || status == 128 + sig) << status;
      int olds = 0, news = 0;
      EXPECT_EQ(s.judge(&olds, &news), "");
      EXPECT_TRUE(olds == RECORDS || news == RECORDS)
          << "signal " << sig << " after " << after << " s: " << olds << " old, " << news << " new";
    }
  }
}

}  // namespace
