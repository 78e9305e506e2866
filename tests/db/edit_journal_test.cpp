// An edit of a database in place, all or nothing (db/edit_journal.h): reads
// see the writes held; a commit puts them in place and leaves no journal; a
// take-back leaves both files byte for byte as they were; a journal that a
// killed program left is finished when it holds the commit and taken back
// when not; a journal of another user than the table's is left alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "db/edit_journal.h"
#include "db/journal.h"
#include "db/settle.h"
#include "host/fault.h"
#include "host/file.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

class EditJournal : public ::testing::Test {
 protected:
  TempDir dir;
  std::string table = dir.file("T.DBF"), memo = dir.file("T.DBT");
  // A table of 31 bytes whose counted records end at 30 (its end mark
  // there), and a memo file of two blocks whose next block is 2.
  const std::string old_table = std::string(30, 'r') + "\x1A";
  const std::string old_memo = std::string("\x02\0\0\0", 4) + std::string(508, '\0') + "text\x1A\x1A";
  int table_fd = -1, memo_fd = -1;
  void SetUp() override {
    fault_reset();
    write_file_bytes(table, old_table);
    write_file_bytes(memo, old_memo);
    table_fd = host_file_open_rw(table.c_str());
    memo_fd = host_file_open_rw(memo.c_str());
    ASSERT_GE(table_fd, 0);
    ASSERT_GE(memo_fd, 0);
  }
  void TearDown() override {
    if (table_fd >= 0) host_file_close(table_fd);
    if (memo_fd >= 0) host_file_close(memo_fd);
    fault_reset();
  }
  // An edit as a command makes one: a text appended with the memo header,
  // a record appended, and two writes in place held.
  void edit(DbEdit* e) {
    ASSERT_EQ(db_edit_begin(e, table.c_str(), table_fd, 30, memo_fd, 2), 0);
    ASSERT_EQ(db_edit_appending(e, true, true), 0);
    ASSERT_EQ(host_file_seek(memo_fd, 1024, SEEK_SET), 1024);
    ASSERT_EQ(host_file_write(memo_fd, "new text\x1A\x1A", 10), 10);
    ASSERT_EQ(host_file_seek(memo_fd, 0, SEEK_SET), 0);
    ASSERT_EQ(host_file_write(memo_fd, "\x03\0\0\0", 4), 4);
    ASSERT_EQ(host_file_seek(table_fd, 30, SEEK_SET), 30);
    ASSERT_EQ(host_file_write(table_fd, "appended\x1A", 9), 9);
    db_edit_hold(e, 2, "AB", 2);
    db_edit_hold(e, 4, "count", 5);
  }
  std::string new_table() const { return "rrABcount" + std::string(21, 'r') + "appended\x1A"; }
  std::string new_memo() const {
    return std::string("\x03\0\0\0", 4) + old_memo.substr(4) + std::string(1024 - old_memo.size(), '\0') +
           "new text\x1A\x1A";
  }
};

TEST_F(EditJournal, ReadsSeeTheHeldWritesAndTheCommitPutsThemInPlace) {
  DbEdit e;
  edit(&e);
  char seen[8];
  ASSERT_EQ(host_file_pread(table_fd, seen, 8, 0), 8);
  db_edit_overlay(&e, 0, seen, 8);
  EXPECT_EQ(std::string(seen, 8), "rrABcoun");
  ASSERT_EQ(host_file_pread(table_fd, seen, 8, 5), 8);
  db_edit_overlay(&e, 5, seen, 8);
  EXPECT_EQ(std::string(seen, 8), "ountrrrr");
  EXPECT_EQ(read_file_bytes(table).substr(0, 9), std::string(9, 'r')) << "a held write reached the file";
  EXPECT_EQ(db_edit_commit(&e), DB_EDIT_MADE);
  EXPECT_EQ(read_file_bytes(table), new_table());
  EXPECT_EQ(read_file_bytes(memo), new_memo());
  EXPECT_FALSE(host_path_exists(db_journal_name(table.c_str()).c_str()));
}

TEST_F(EditJournal, ATakeBackLeavesBothFilesAsTheyWere) {
  DbEdit e;
  edit(&e);
  EXPECT_EQ(db_edit_take_back(&e), 0);
  EXPECT_EQ(read_file_bytes(table), old_table);
  EXPECT_EQ(read_file_bytes(memo), old_memo);
  EXPECT_FALSE(host_path_exists(db_journal_name(table.c_str()).c_str()));
}

// An edit that adds nothing takes nothing back past the ends: records that
// the header does not count, and bytes after the memo file's next block,
// stay as they were.
TEST_F(EditJournal, AnEditThatAddsNothingLeavesWhatLiesPastTheEnds) {
  const std::string table_past = old_table + std::string(388, 'u');
  const std::string memo_past = old_memo + std::string(600, 'm');
  write_file_bytes(table, table_past);
  write_file_bytes(memo, memo_past);
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "taken back");
    DbEdit e;
    ASSERT_EQ(db_edit_begin(&e, table.c_str(), table_fd, 30, memo_fd, 2), 0);
    db_edit_hold(&e, 2, "AB", 2);
    if (killed) {
      // As a kill leaves it: the journal there, nobody holding it.
      db_journal_end(&e.journal, false);
      EXPECT_EQ(db_settle(table.c_str(), 0, nullptr), DB_SETTLE_DONE);
    } else {
      EXPECT_EQ(db_edit_take_back(&e), 0);
    }
    EXPECT_EQ(read_file_bytes(table), table_past);
    EXPECT_EQ(read_file_bytes(memo), memo_past);
    EXPECT_FALSE(host_path_exists(db_journal_name(table.c_str()).c_str()));
  }
}

// A take-back of an edit that added to the memo file cuts it back to the
// size it had, never shorter: texts past its next block, which a repair
// recovers, stay, also when the next program takes a killed edit back.
TEST_F(EditJournal, ATakeBackNeverCutsTheMemoFileBelowItsSize) {
  const std::string memo_past = old_memo + std::string(600, 'm') + "\x1A";
  write_file_bytes(memo, memo_past);
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "taken back");
    DbEdit e;
    ASSERT_EQ(db_edit_begin(&e, table.c_str(), table_fd, 30, memo_fd, 2), 0);
    ASSERT_EQ(db_edit_appending(&e, false, true), 0);
    ASSERT_EQ(host_file_seek(memo_fd, 2048, SEEK_SET), 2048);
    ASSERT_EQ(host_file_write(memo_fd, "new\x1A", 4), 4);
    if (killed) {
      db_journal_end(&e.journal, false);
      EXPECT_EQ(db_settle(table.c_str(), 0, nullptr), DB_SETTLE_DONE);
    } else {
      EXPECT_EQ(db_edit_take_back(&e), 0);
    }
    EXPECT_EQ(read_file_bytes(memo), memo_past);
    EXPECT_FALSE(host_path_exists(db_journal_name(table.c_str()).c_str()));
  }
}

// Bytes past the counted records and their end mark, and a memo file whose
// next block does not fit its size, are damage that no edit may begin on:
// an append would write over them, a take-back would cut them away.
TEST_F(EditJournal, AnEditIsRefusedWhatLiesPastTheEnds) {
  struct Case {
    const char* what;
    std::string table, memo;
    bool refused;
  } cases[] = {
      {"sound", old_table, old_memo, false},
      {"no end mark", old_table.substr(0, 30), old_memo, false},
      {"a whole record past the count", old_table + std::string(194, 'u'), old_memo, true},
      {"a torn record past the count", old_table + "u", old_memo, true},
      {"a text past the next block", old_table, old_memo + std::string(512, '\0') + "more\x1A", true},
      {"the next block past the file", old_table, old_memo.substr(0, 512), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file_bytes(table, c.table);
    write_file_bytes(memo, c.memo);
    const std::string why = db_edit_damage(table_fd, 30, memo_fd, 2);
    EXPECT_EQ(!why.empty(), c.refused) << why;
    if (c.refused) {
      EXPECT_NE(why.find("run pelmo repair"), std::string::npos) << why;
    }
  }
}

// A journal is never written longer than a reader takes: the commit of an
// edit whose held writes would pass the limit takes the edit back, so that
// no program then finds a journal it cannot read at the database.
TEST_F(EditJournal, AnEditTooLongForItsJournalIsTakenBack) {
  DbEdit e;
  edit(&e);
  // The journal as long as a large edit's would be, as a hole.
  const int fd = e.journal.file.fd;
  ASSERT_EQ(host_file_seek(fd, DB_JOURNAL_LONGEST - 20, SEEK_SET), DB_JOURNAL_LONGEST - 20);
  ASSERT_EQ(host_file_write(fd, "\n", 1), 1);
  errno = 0;
  EXPECT_EQ(db_edit_commit(&e), DB_EDIT_UNMADE);
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(read_file_bytes(table), old_table);
  EXPECT_EQ(read_file_bytes(memo), old_memo);
  EXPECT_FALSE(host_path_exists(db_journal_name(table.c_str()).c_str()));
}

// A commit whose journal cannot be forced to the disk takes the edit back,
// and first takes the commit out of the journal, so that no program ever
// writes records that name the texts cut away.
TEST_F(EditJournal, ACommitThatCannotBeForcedIsTakenBackWholly) {
  DbEdit e;
  edit(&e);
  fault_reset();
  // The syncs of the memo file and the table pass, the journal's fails.
  fault_arm(FAULT_SYNC, 3);
  EXPECT_EQ(db_edit_commit(&e), DB_EDIT_UNMADE);
  fault_reset();
  EXPECT_EQ(read_file_bytes(table), old_table);
  EXPECT_EQ(read_file_bytes(memo), old_memo);
  EXPECT_FALSE(host_path_exists(db_journal_name(table.c_str()).c_str()));
  // When the commit cannot be taken out of the journal either, the journal
  // decides for the next program, which finds the commit whole.
  DbEdit again;
  edit(&again);
  fault_reset();
  fault_arm(FAULT_SYNC, 3);
  fault_arm(FAULT_CUT, 1);
  EXPECT_EQ(db_edit_commit(&again), DB_EDIT_PENDING);
  fault_reset();
  EXPECT_EQ(db_settle(table.c_str(), 0, nullptr), DB_SETTLE_DONE);
  EXPECT_EQ(read_file_bytes(table), new_table());
  EXPECT_EQ(read_file_bytes(memo), new_memo());
}

// A commit whose writes in place fail: the edit is made, its journal stays,
// and the next program writes it.
TEST_F(EditJournal, ACommitThatCannotWriteInPlaceIsFinishedByTheNextProgram) {
  DbEdit e;
  edit(&e);
  fault_reset();
  // The journal's write and the first write in place pass, the second fails.
  fault_arm(FAULT_WRITE, 3);
  EXPECT_EQ(db_edit_commit(&e), DB_EDIT_PENDING);
  fault_reset();
  EXPECT_TRUE(host_path_exists(db_journal_name(table.c_str()).c_str()));
  EXPECT_EQ(db_settle(table.c_str(), 0, nullptr), DB_SETTLE_DONE);
  EXPECT_EQ(read_file_bytes(table), new_table());
  EXPECT_EQ(read_file_bytes(memo), new_memo());
}

// A program killed in the middle of an edit: before the commit's journal
// was whole, the next program takes it back; after, it finishes it.
const char* g_table;
int g_table_fd, g_memo_fd;
bool g_commit;
void killed_editor(int, int) {
  DbEdit e;
  if (db_edit_begin(&e, g_table, g_table_fd, 30, g_memo_fd, 2) != 0 || db_edit_appending(&e, true, true) != 0) _exit(3);
  host_file_seek(g_memo_fd, 1024, SEEK_SET);
  host_file_write(g_memo_fd, "new text\x1A\x1A", 10);
  host_file_seek(g_memo_fd, 0, SEEK_SET);
  host_file_write(g_memo_fd, "\x03\0\0\0", 4);
  host_file_seek(g_table_fd, 30, SEEK_SET);
  host_file_write(g_table_fd, "appended\x1A", 9);
  db_edit_hold(&e, 2, "AB", 2);
  db_edit_hold(&e, 4, "count", 5);
  if (g_commit) {
    fault_on_step([](const char* step) {
      if (std::strcmp(step, DB_EDIT_STEP_COMMITTED) == 0) _exit(9);
    });
    db_edit_commit(&e);
  }
  _exit(9);
}

TEST_F(EditJournal, AKilledEditIsTakenBackOrFinishedByTheNextProgram) {
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "killed after the commit" : "killed before the commit");
    write_file_bytes(table, old_table);
    write_file_bytes(memo, old_memo);
    g_table = table.c_str();
    g_table_fd = table_fd;
    g_memo_fd = memo_fd;
    g_commit = commit;
    Child c = child_start(false, killed_editor);
    const int status = child_finish(&c);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
    EXPECT_EQ(db_settle(table.c_str(), 0, nullptr), DB_SETTLE_DONE);
    EXPECT_EQ(read_file_bytes(table), commit ? new_table() : old_table);
    EXPECT_EQ(read_file_bytes(memo), commit ? new_memo() : old_memo);
    EXPECT_FALSE(host_path_exists(db_journal_name(table.c_str()).c_str()));
  }
}

TEST_F(EditJournal, AJournalOfAnotherUserThanTheTablesIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the journal to another user";
  g_table = table.c_str();
  g_table_fd = table_fd;
  g_memo_fd = memo_fd;
  g_commit = true;
  Child c = child_start(false, killed_editor);
  child_finish(&c);
  const std::string journal = db_journal_name(table.c_str());
  ASSERT_EQ(chown(journal.c_str(), 65534, 65534), 0);
  const std::string table_now = read_file_bytes(table);
  std::string why;
  EXPECT_EQ(db_settle(table.c_str(), 0, &why), DB_SETTLE_CANNOT);
  EXPECT_NE(why.find("another user"), std::string::npos) << why;
  EXPECT_EQ(read_file_bytes(table), table_now);
  EXPECT_TRUE(host_path_exists(journal.c_str()));
}

}  // namespace
