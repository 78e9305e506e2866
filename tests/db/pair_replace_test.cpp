// Two files replaced as one (db/pair_replace.h) and the settling of what a
// stopped replacement leaves (db/settle.h): a replacement killed at each of
// its steps leaves, once the next program has opened the database, the old
// pair or the new one and nothing beside them; a program that comes between
// the two renames is kept out; a file changed behind the locks after the
// last sync is never replaced; a journal that cannot be settled is left as
// it is and refused with its reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "db/journal.h"
#include "db/pair_replace.h"
#include "db/settle.h"
#include "host/fault.h"
#include "host/file.h"
#include "host/file_lock.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

const char OLD_TABLE[] = "old table bytes";
const char OLD_MEMO[] = "old memo bytes";
const char NEW_TABLE[] = "new table bytes, longer than the old";
const char NEW_MEMO[] = "new memo bytes, longer than the old";

// The names of the directory, sorted.
std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// The step a child stops at (by _exit, as a kill leaves a process: nothing
// closed by hand, every lock given back by the system), or the steps a run
// passes, in order.
std::string g_stop_at;
std::vector<std::string> g_steps;

void stop_hook(const char* step) {
  if (g_stop_at == step) _exit(9);
}
void log_hook(const char* step) { g_steps.push_back(step); }

// One whole replacement of dir's T.DBF and T.DBT by the new bytes.  True when
// both were put.
std::string g_dir;
DbPairMode g_mode = DB_PAIR_REPLACE;
DbPairFiles g_files;
const char WITH[] = "companion bytes";
bool write_made(int* fd, const char* bytes) {
  if (*fd < 0) return true;
  const size_t n = std::strlen(bytes);
  const bool ok = host_file_write(*fd, bytes, n) == static_cast<ssize_t>(n);
  host_file_close(*fd);
  *fd = -1;
  return ok;
}
bool replace_once() {
  const std::string table = g_dir + "/T.DBF";
  DbPairReplace p;
  HostFileStamp table_read{}, memo_read{};
  const bool replace = g_mode == DB_PAIR_REPLACE;
  HostLockResult lock = HOST_LOCK_FAILED;
  // The old table's lock, held from before the journal to after it.
  const HostFileGuard held(replace ? host_open_locked(table.c_str(), HOST_OPEN_IN_PLACE, HOST_LOCK_EXCLUSIVE, 0, &lock)
                                   : -1);
  if (replace && (held.fd < 0 || !host_file_stamp(held.fd, &table_read) ||
                  !host_name_stamp((g_dir + "/T.DBT").c_str(), &memo_read)))
    return false;
  HostFileId like = host_new_file_like();
  if (db_pair_begin(table.c_str(), g_mode, like, &p, g_files) != 0) return false;
  const bool written =
      write_made(&p.table.fd, NEW_TABLE) && write_made(&p.memo.fd, NEW_MEMO) && write_made(&p.with.fd, WITH);
  bool put = written && db_pair_ready(&p, like, like) == 0 &&
             db_pair_put(&p, replace ? &table_read : nullptr, replace ? &memo_read : nullptr) == DB_PAIR_PUT;
  db_pair_end(&p);
  return put;
}

void replace_in_child(int, int out) {
  fault_on_step(stop_hook);
  child_put(out, replace_once() ? 'y' : 'n');
}

class PairReplace : public ::testing::Test {
 protected:
  TempDir dir;
  std::string table = dir.file("T.DBF"), memo = dir.file("T.DBT");
  void SetUp() override {
    g_dir = dir.path;
    g_mode = DB_PAIR_REPLACE;
    g_files = DbPairFiles{};
    fault_reset();
  }
  void TearDown() override { fault_reset(); }
  void old_pair() {
    write_file_bytes(table, OLD_TABLE);
    write_file_bytes(memo, OLD_MEMO);
  }
  // The steps of a whole run, from a clean one in this process.
  std::vector<std::string> steps_of_a_run() {
    g_steps.clear();
    fault_on_step(log_hook);
    EXPECT_TRUE(replace_once());
    fault_reset();
    return g_steps;
  }
  // Open the database as the next program does: the journal settled.
  void open_as_next_program(bool table_expected) {
    DbLockOutcome out;
    const int fd = db_lock_table(table.c_str(), HOST_OPEN_READING, HOST_LOCK_SHARED, 0, &out);
    EXPECT_FALSE(out.unsettled) << out.why;
    EXPECT_EQ(fd >= 0, table_expected);
    if (fd >= 0) host_file_close(fd);
  }
};

// What a replacement may make: both files or (in place) one, with a
// companion or without.
struct Made {
  const char* what;
  DbPairMode mode;
  DbPairFiles files;
};
const Made MADE[] = {
    {"replace", DB_PAIR_REPLACE, {}},
    {"new", DB_PAIR_NEW, {}},
    {"replace with a companion", DB_PAIR_REPLACE, {true, true, ".kept"}},
    {"new with a companion", DB_PAIR_NEW, {true, true, ".kept"}},
    {"the table alone with a companion", DB_PAIR_REPLACE, {true, false, ".kept"}},
    {"the memo file alone", DB_PAIR_REPLACE, {false, true, nullptr}},
    {"the memo file alone with a companion", DB_PAIR_REPLACE, {false, true, ".kept"}},
};

TEST_F(PairReplace, AKillAtEveryStepLeavesTheOldPairOrTheNewOneAndNothingBeside) {
  for (const Made& m : MADE) {
    SCOPED_TRACE(m.what);
    g_mode = m.mode;
    g_files = m.files;
    const bool replace = m.mode == DB_PAIR_REPLACE;
    if (replace) old_pair();
    const std::vector<std::string> steps = steps_of_a_run();
    ASSERT_EQ(steps.size(), 6u + (m.files.table && m.files.memo) + (m.files.with != nullptr));
    std::set<std::string> new_names = {"T.DBF", "T.DBT"};
    if (m.files.with) new_names.insert("T.DBF.kept");
    EXPECT_EQ(names_in(dir.path), new_names);
    bool new_seen = false;
    for (const std::string& step : steps) {
      SCOPED_TRACE("killed after: " + step);
      for (const std::string& n : names_in(dir.path)) std::filesystem::remove(dir.file(n));
      if (replace) old_pair();
      g_stop_at = step;
      Child c = child_start(false, replace_in_child);
      const int status = child_finish(&c);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << child_describe_status(status);
      // Why the steps from the first rename of the database's first name on
      // count as done (the table's, or the memo file's when it is made
      // alone): the journal says so, and the next program finishes them.  A
      // new database's memo file goes first: killed after it alone, there is
      // no database, and the next program takes the memo file back.
      const bool done = step == DB_PAIR_STEP_TABLE_PUT || (replace && step == DB_PAIR_STEP_MEMO_PUT) ||
                        step == DB_PAIR_STEP_WITH_PUT || step == DB_PAIR_STEP_ENDED;
      new_seen = new_seen || done;
      open_as_next_program(done || replace);
      if (done) {
        EXPECT_EQ(read_file_bytes(table), m.files.table ? NEW_TABLE : OLD_TABLE);
        EXPECT_EQ(read_file_bytes(memo), m.files.memo ? NEW_MEMO : OLD_MEMO);
        if (m.files.with) {
          EXPECT_EQ(read_file_bytes(dir.file("T.DBF.kept")), WITH);
        }
      } else if (replace) {
        EXPECT_EQ(read_file_bytes(table), OLD_TABLE);
        EXPECT_EQ(read_file_bytes(memo), OLD_MEMO);
      }
      const std::set<std::string> want = done ? new_names
                                         : replace ? std::set<std::string>{"T.DBF", "T.DBT"}
                                                   : std::set<std::string>{};
      EXPECT_EQ(names_in(dir.path), want) << "leftovers beside the database";
    }
    EXPECT_TRUE(new_seen);
    for (const std::string& n : names_in(dir.path)) std::filesystem::remove(dir.file(n));
  }
}

// A companion whose name is taken takes the next free one, in the run and
// when the next program finishes a run killed before it was named; nothing
// at the names taken is written over.
TEST_F(PairReplace, ACompanionTakesTheFirstFreeName) {
  g_files.with = ".kept";
  for (const char* stop : {"", DB_PAIR_STEP_MEMO_PUT}) {
    SCOPED_TRACE(*stop ? "killed before it was named" : "a whole run");
    for (const std::string& n : names_in(dir.path)) std::filesystem::remove(dir.file(n));
    old_pair();
    write_file_bytes(dir.file("T.DBF.kept"), "an older kept file");
    write_file_bytes(dir.file("T.DBF.kept.2"), "another");
    EXPECT_EQ(db_pair_with_free(table.c_str(), ".kept"), ".kept.3");
    g_stop_at = stop;
    Child c = child_start(false, replace_in_child);
    child_finish(&c);
    open_as_next_program(true);
    EXPECT_EQ(read_file_bytes(dir.file("T.DBF.kept")), "an older kept file");
    EXPECT_EQ(read_file_bytes(dir.file("T.DBF.kept.2")), "another");
    EXPECT_EQ(read_file_bytes(dir.file("T.DBF.kept.3")), WITH);
    EXPECT_EQ(read_file_bytes(table), NEW_TABLE);
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"T.DBF", "T.DBF.kept", "T.DBF.kept.2", "T.DBF.kept.3", "T.DBT"}));
  }
}

// The journal's steps in the order they are taken: a replacement puts its
// table first, a new database its memo file.
TEST_F(PairReplace, TheStepsComeInTheirOrder) {
  for (DbPairMode mode : {DB_PAIR_REPLACE, DB_PAIR_NEW}) {
    g_mode = mode;
    std::filesystem::remove(table);
    std::filesystem::remove(memo);
    if (mode == DB_PAIR_REPLACE) old_pair();
    const char* first = mode == DB_PAIR_REPLACE ? DB_PAIR_STEP_TABLE_PUT : DB_PAIR_STEP_MEMO_PUT;
    const char* second = mode == DB_PAIR_REPLACE ? DB_PAIR_STEP_MEMO_PUT : DB_PAIR_STEP_TABLE_PUT;
    const std::vector<std::string> want = {
        DB_PAIR_STEP_BEGUN, DB_PAIR_STEP_MADE, DB_PAIR_STEP_FORCED, DB_PAIR_STEP_READY, first, second,
        DB_PAIR_STEP_ENDED};
    EXPECT_EQ(steps_of_a_run(), want);
    EXPECT_EQ(read_file_bytes(table), NEW_TABLE);
    EXPECT_EQ(read_file_bytes(memo), NEW_MEMO);
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"T.DBF", "T.DBT"}));
  }
}

// A child that stops between the two renames and waits for the test's go.
int g_in = -1, g_out = -1;
void pause_hook(const char* step) {
  if (g_stop_at != step) return;
  child_put(g_out, 'p');
  child_get(g_in);
}
void replace_paused(int in, int out) {
  g_in = in;
  g_out = out;
  fault_on_step(pause_hook);
  child_put(out, replace_once() ? 'y' : 'n');
}

TEST_F(PairReplace, AProgramThatComesBetweenTheRenamesIsKeptOutAndThenSeesTheNewPair) {
  old_pair();
  // A writer that opened the old table before and waits for its lock.
  const int waiting = host_file_open_rw(table.c_str());
  ASSERT_GE(waiting, 0);
  g_stop_at = DB_PAIR_STEP_TABLE_PUT;
  Child c = child_start(false, replace_paused);
  ASSERT_EQ(child_get(c.from), 'p') << "the replacement did not reach its first rename";
  EXPECT_EQ(read_file_bytes(table), NEW_TABLE) << "the new table has its name";
  EXPECT_EQ(read_file_bytes(memo), OLD_MEMO) << "the old memo file still has its own";
  for (HostLockKind kind : {HOST_LOCK_SHARED, HOST_LOCK_EXCLUSIVE}) {
    DbLockOutcome out;
    EXPECT_EQ(db_lock_table(table.c_str(), HOST_OPEN_WRITING, kind, 0, &out), -1);
    EXPECT_EQ(out.lock, HOST_LOCK_BUSY) << "a program got the new table beside the old memo file";
  }
  EXPECT_EQ(host_lock_named(waiting, table.c_str(), HOST_LOCK_EXCLUSIVE, 0), HOST_LOCK_BUSY) << "the old table is held";
  child_put(c.to, 'g');
  EXPECT_EQ(child_get(c.from), 'y');
  child_finish(&c);
  EXPECT_EQ(host_lock_named(waiting, table.c_str(), HOST_LOCK_EXCLUSIVE, 0), HOST_LOCK_MOVED)
      << "the waiter finds that the name holds another file, and opens it again";
  host_file_close(waiting);
  DbLockOutcome out;
  const int fd = db_lock_table(table.c_str(), HOST_OPEN_WRITING, HOST_LOCK_EXCLUSIVE, 0, &out);
  ASSERT_GE(fd, 0);
  host_file_close(fd);
  EXPECT_EQ(read_file_bytes(memo), NEW_MEMO);
}

// A program that takes no lock writes an old file after the last sync: the
// check directly before the first rename sees it, and nothing is replaced.
std::string g_changed;
void change_hook(const char* step) {
  if (std::strcmp(step, DB_PAIR_STEP_READY) != 0) return;
  write_file_bytes(g_changed, "written behind the lock");
}

TEST_F(PairReplace, AnOldFileChangedAfterTheLastSyncIsNeverReplaced) {
  for (const std::string& which : {table, memo}) {
    SCOPED_TRACE(which);
    old_pair();
    g_changed = which;
    fault_on_step(change_hook);
    EXPECT_FALSE(replace_once());
    fault_reset();
    EXPECT_EQ(read_file_bytes(which), "written behind the lock");
    EXPECT_EQ(read_file_bytes(which == table ? memo : table), which == table ? OLD_MEMO : OLD_TABLE);
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"T.DBF", "T.DBT"}));
  }
}

// New: a name taken while the files were built is never replaced, and
// neither new file stays without the other: a memo file put in place before
// the table's name was found taken goes again.
void take_name_hook(const char* step) {
  if (std::strcmp(step, DB_PAIR_STEP_READY) == 0) write_file_bytes(g_changed, "somebody's file");
}

TEST_F(PairReplace, ANewDatabaseWhoseNameIsTakenLeavesNothingOfItsOwn) {
  g_mode = DB_PAIR_NEW;
  for (const char* name : {"T.DBT", "T.DBF"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(table);
    std::filesystem::remove(memo);
    g_changed = dir.file(name);
    fault_on_step(take_name_hook);
    EXPECT_FALSE(replace_once());
    fault_reset();
    EXPECT_EQ(read_file_bytes(g_changed), "somebody's file");
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{name}));
  }
}

// What a stopped job left that cannot be settled stays as it was, and the
// database is refused with the reason.
TEST_F(PairReplace, AJournalThatCannotBeSettledIsLeftAndRefused) {
  const std::string journal = db_journal_name(table.c_str());
  const struct {
    const char* what;
    const char* bytes;   // the journal's; nullptr: a symbolic link
    const char* reason;  // a piece of the reason
  } cases[] = {
      {"no journal of this system", "something else\n", "no journal of this system"},
      {"a kind this program does not know", "Pelmora journal 1\nshuffle\n", "does not know"},
      {"a companion that would lead out of the directory", "Pelmora journal 1\npair replace with /../x\n",
       "does not know"},
      {"a file that is not named", "Pelmora journal 1\npair replace tables\n", "does not know"},
      {"a symbolic link at the journal's name", nullptr, "no journal of this system"},
      {"the new memo file gone", nullptr, "is gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    old_pair();
    std::filesystem::remove(journal);
    if (std::strcmp(c.what, "the new memo file gone") == 0) {
      // The table renamed, the new memo file since removed by somebody.
      struct stat st;
      ASSERT_EQ(stat(table.c_str(), &st), 0);
      write_file_bytes(journal, "Pelmora journal 1\npair replace\nready " + std::to_string(st.st_dev) + " " +
                                    std::to_string(st.st_ino) + " 1\n");
    } else if (c.bytes) {
      write_file_bytes(journal, c.bytes);
    } else {
      ASSERT_EQ(symlink(memo.c_str(), journal.c_str()), 0);
    }
    const std::set<std::string> before = names_in(dir.path);
    DbLockOutcome out;
    EXPECT_EQ(db_lock_table(table.c_str(), HOST_OPEN_READING, HOST_LOCK_SHARED, 0, &out), -1);
    EXPECT_TRUE(out.unsettled);
    EXPECT_NE(out.why.find(c.reason), std::string::npos) << out.why;
    EXPECT_EQ(names_in(dir.path), before);
    EXPECT_EQ(read_file_bytes(table), OLD_TABLE);
    EXPECT_EQ(read_file_bytes(memo), OLD_MEMO);
  }
}

// A journal whose first line a stop cut off: nothing had begun, it goes.
TEST_F(PairReplace, AJournalCutInItsFirstLineIsRemoved) {
  for (const std::string& bytes : {std::string(), std::string("Pelmora jou"), std::string(8, '\0')}) {
    old_pair();
    write_file_bytes(db_journal_name(table.c_str()), bytes);
    open_as_next_program(true);
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"T.DBF", "T.DBT"}));
  }
}

// A journal that another program holds is waited for, never settled under
// its holder.
TEST_F(PairReplace, AJournalThatAnotherHoldsIsInUse) {
  old_pair();
  DbJournal held;
  ASSERT_EQ(db_journal_begin(table.c_str(), host_new_file_like(), "pair replace", &held), 0);
  // Another open file description, as another program's.
  DbLockOutcome out;
  EXPECT_EQ(db_lock_table(table.c_str(), HOST_OPEN_READING, HOST_LOCK_SHARED, 0, &out), -1);
  EXPECT_EQ(out.lock, HOST_LOCK_BUSY);
  EXPECT_FALSE(out.unsettled);
  EXPECT_TRUE(std::filesystem::exists(db_journal_name(table.c_str())));
  db_journal_end(&held, true);
  open_as_next_program(true);
}

}  // namespace
