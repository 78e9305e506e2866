// pelmo's record commands killed at random moments (SIGKILL) of their work,
// from the moment they have locked the table (step_run.h: KillSpan): every
// kill leaves, once the next program has settled the database's journal,
// the old record or the new one (the new one when the run ended first), and
// a record that names a new memo text finds that text whole in the memo
// file.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "db/layout.h"
#include "db/journal.h"
#include "db/memo.h"
#include "db/settle.h"
#include "rel_support.h"
#include "step_run.h"
#include "support/file_bytes.h"
#include "support/memo_bytes.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace {

const std::string PELMO = std::string(PELMO_BIN_DIR) + "/pelmo_stepped";
// Kills that are to land while the program runs, out of at most MAX_ROUNDS
// runs.  Why so few: each run forces the memo file to the disk, which takes
// tens of milliseconds on some disks.
constexpr int KILLS = 12;
constexpr int MAX_ROUNDS = 60;

int64_t record_at(int64_t n) { return LAYOUT_HEADER_LENGTH + (n - 1) * LAYOUT_RECORD_LENGTH; }
int32_t block_in(const std::string& table, int64_t n) {
  return dbt_field_block(table.c_str() + record_at(n) + 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset);
}
// The memo text at block, with its 1Ah ("" when the file ends first).
std::string text_at(const std::string& memo, int32_t block) {
  size_t at = static_cast<size_t>(block) * 512;
  if (at >= memo.size()) return "";
  size_t end = memo.find('\x1A', at);
  return end == std::string::npos ? "" : memo.substr(at, end - at + 1);
}

struct Files {
  std::string table, memo;
};

struct KillSetup {
  TempDir dir;
  std::string dbf = dir.file("K.DBF"), dbt = dir.file("K.DBT");
  Files old_files;
};

void build(KillSetup* s) {
  ASSERT_EQ(sample_build_generated(s->dbf.c_str(), 300, 0, SAMPLE_MEMO_MIXED, 5), 0);
  s->old_files = {read_file_bytes(s->dbf), read_file_bytes(s->dbt)};
}

void put_back(const KillSetup& s) {
  write_file_bytes(s.dbf, s.old_files.table);
  write_file_bytes(s.dbt, s.old_files.memo);
}

// Run args killed (by sig) at random moments of a run; judge says what the
// files hold after each kill ("old", "new", or what is wrong).
void kill_at_random(KillSetup* s, const std::vector<std::string>& args,
                    const std::function<std::string(const Files&)>& judge, int sig = SIGKILL) {
  KillSpan span;
  for (int i = 0; i < 3; ++i) {
    put_back(*s);
    ASSERT_EQ(program_timed_from(args, s->dir.path, DB_STEP_TABLE_LOCKED, &span), 0);
    ASSERT_EQ(judge({read_file_bytes(s->dbf), read_file_bytes(s->dbt)}), "new");
  }
  std::mt19937 rng(20261220);
  // Why past the end of a run: the writes come last, so moments near the end
  // of a run (and runs that end first) must be among them.
  std::uniform_real_distribution<double> moment(0.0, 1.3);
  int killed = 0, old_left = 0, new_left = 0, rounds = 0;
  for (; rounds < MAX_ROUNDS && killed < KILLS; ++rounds) {
    put_back(*s);
    std::string round;
    const KillRound k =
        program_killed_at_random(&rng, args, s->dir.path, DB_STEP_TABLE_LOCKED, &span, rounds, &round, sig);
    SCOPED_TRACE(round);
    if (k.killed) ++killed;
    // The next program that opens the database settles what the kill left.
    EXPECT_NE(db_settle(s->dbf.c_str(), 0, nullptr), DB_SETTLE_CANNOT);
    EXPECT_FALSE(std::filesystem::exists(s->dbf + DB_JOURNAL_SUFFIX)) << "a journal is left";
    const std::string state = judge({read_file_bytes(s->dbf), read_file_bytes(s->dbt)});
    old_left += state == "old";
    new_left += state == "new";
    if (k.killed) {
      EXPECT_TRUE(state == "old" || state == "new") << state;
    } else {
      EXPECT_EQ(state, "new") << "a run that ended";
    }
  }
  std::printf(
      "[ kill   ] %s, signal %d: %d of %d runs killed; %d left the old record, %d the new one (a run takes %.3f s)\n",
      args[1].c_str(), sig, killed, rounds, old_left, new_left, kill_span(span));
}

// Outside record n's SOURCELIST and the header's date the table is as it
// was; the memo file's texts before its old end are as they were.
std::string outside_unchanged(const Files& was, const Files& now, int64_t n) {
  if (now.table.size() != was.table.size()) return "the table's size changed";
  const int64_t from = record_at(n) + 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset;
  for (size_t i = 0; i < now.table.size(); ++i) {
    bool allowed = (i >= 1 && i < 4) || (static_cast<int64_t>(i) >= from && static_cast<int64_t>(i) < from + 10);
    if (!allowed && now.table[i] != was.table[i]) return "the table changed at offset " + std::to_string(i);
  }
  if (now.memo.compare(512, was.memo.size() - 513, was.memo, 512, was.memo.size() - 513) != 0)
    return "a memo text that was there changed";
  return "";
}

TEST(KillPelmoEdit, MemoSetKilledAnywhereLeavesTheOldTextOrTheNewOne) {
  KillSetup s;
  build(&s);
  const int64_t n = 200;
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " of the new text\n";
  write_file_bytes(s.dir.file("new.txt"), text);
  std::string stored;
  for (char c : text) stored += c == '\n' ? std::string("\r\n") : std::string(1, c);
  stored += '\x1A';
  const int32_t old_block = block_in(s.old_files.table, n);
  const int32_t new_block = static_cast<int32_t>(memo_next_block(s.old_files.memo));
  kill_at_random(&s, {PELMO, "memo", s.dbf, std::to_string(n), "--set", "new.txt"},
                 [&](const Files& now) -> std::string {
                   std::string wrong = outside_unchanged(s.old_files, now, n);
                   if (!wrong.empty()) return wrong;
                   int32_t block = block_in(now.table, n);
                   if (block == old_block)
                     return now.table.compare(4, 4, s.old_files.table, 4, 4) == 0 ? "old" : "the count changed";
                   if (block != new_block) return "SOURCELIST names block " + std::to_string(block);
                   if (text_at(now.memo, block) != stored) return "the record names a text that is not whole";
                   if (memo_next_block(now.memo) <= static_cast<uint32_t>(new_block))
                     return "the memo header lacks the new text";
                   return "new";
                 });
}

TEST(KillPelmoEdit, SetKilledAnywhereLeavesTheOldRecordOrTheNewOne) {
  KillSetup s;
  build(&s);
  const int64_t n = 250;
  const std::string new_name = "KILLED.TXT  ", new_a = "a new value of the free field ";
  kill_at_random(&s, {PELMO, "set", s.dbf, std::to_string(n), "FILENAME=KILLED.TXT", "FIELD_A=" + new_a},
                 [&](const Files& now) -> std::string {
                   if (now.memo != s.old_files.memo) return "the memo file changed";
                   if (now.table.size() != s.old_files.table.size()) return "the table's size changed";
                   const size_t name_at = static_cast<size_t>(record_at(n) + 1),
                                a_at = name_at + LAYOUT_FIELD_AT[4].offset;
                   std::string expected = s.old_files.table;
                   expected.replace(1, 3, now.table.substr(1, 3));
                   if (now.table == expected) return "old";
                   expected.replace(name_at, 12, new_name);
                   expected.replace(a_at, 30, new_a);
                   return now.table == expected ? "new" : "the record is neither the old one nor the new one";
                 });
}

// The files and arguments of an add of many files with a memo text each.
struct AddSetup {
  std::vector<std::string> args;
  std::string text;
};
constexpr int ADD_FILES = 60;
void prepare_add(KillSetup* s, AddSetup* a) {
  a->args = {PELMO, "add", s->dbf, "--memo-from", "memo.txt"};
  for (int i = 0; i < ADD_FILES; ++i) {
    const std::string name = "F" + std::to_string(i) + ".TXT";
    write_file_bytes(s->dir.file(name), std::string(static_cast<size_t>(i), 'x'));
    a->args.push_back(name);
  }
  a->text.assign(1500, 'm');
  write_file_bytes(s->dir.file("memo.txt"), a->text);
}

// SIGTERM, SIGHUP and SIGQUIT wait for the writes: the files are exactly the
// old ones (the signal came before the first write) or the new ones.
TEST(KillPelmoEdit, AddTerminatedAnywhereLeavesExactlyTheOldFilesOrTheNewOnes) {
  KillSetup s;
  build(&s);
  AddSetup a;
  prepare_add(&s, &a);
  const uint32_t old_count = file_count(s.old_files.table);
  for (int sig : {SIGTERM, SIGHUP}) {
    kill_at_random(
        &s, a.args,
        [&](const Files& now) -> std::string {
          if (now.table == s.old_files.table && now.memo == s.old_files.memo) return "old";
          if (file_count(now.table) != old_count + ADD_FILES) return "neither the old files nor the new records";
          if (now.table.size() != s.old_files.table.size() + ADD_FILES * LAYOUT_RECORD_LENGTH)
            return "the table is cut";
          for (int i = 0; i < ADD_FILES; ++i)
            if (text_at(now.memo, block_in(now.table, old_count + 1 + i)) != a.text + "\x1A")
              return "a text is missing";
          return "new";
        },
        sig);
  }
}

TEST(KillPelmoEdit, AddKilledAnywhereLeavesTheOldRecordsOrAllTheNewOnes) {
  KillSetup s;
  build(&s);
  AddSetup a;
  prepare_add(&s, &a);
  constexpr int FILES = ADD_FILES;
  const std::string& text = a.text;
  const std::vector<std::string>& args = a.args;
  const uint32_t old_count = file_count(s.old_files.table);
  const size_t old_end = s.old_files.table.size() - 1;  // where the end mark stood
  kill_at_random(&s, args, [&](const Files& now) -> std::string {
    if (now.table.compare(8, old_end - 8, s.old_files.table, 8, old_end - 8) != 0) return "an old record changed";
    if (now.memo.compare(512, s.old_files.memo.size() - 513, s.old_files.memo, 512, s.old_files.memo.size() - 513) != 0)
      return "a memo text that was there changed";
    const uint32_t count = file_count(now.table);
    if (count == old_count) return "old";
    if (count != old_count + FILES) return "the header counts " + std::to_string(count) + " records";
    if (now.table.size() != old_end + FILES * LAYOUT_RECORD_LENGTH + 1) return "the new records are not all there";
    for (int i = 0; i < FILES; ++i) {
      const int64_t n = old_count + 1 + i;
      const std::string name = "F" + std::to_string(i) + ".TXT";
      if (now.table.compare(static_cast<size_t>(record_at(n) + 1), name.size(), name) != 0)
        return "record " + std::to_string(n) + " is not its file's";
      if (text_at(now.memo, block_in(now.table, n)) != text + "\x1A")
        return "record " + std::to_string(n) + " names a text that is not whole";
    }
    return "new";
  });
}

}  // namespace
