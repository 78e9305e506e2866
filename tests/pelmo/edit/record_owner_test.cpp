// An edit that a command leaves by an early return, without edit_close: its
// destructor closes it as a close after a failure does, in its order (what
// was written taken back, the table, the memo file, then termination no
// longer held), so that no way out of a command leaves a file open, its lock
// held, termination held or half a change.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "db/journal.h"
#include "host/file.h"
#include "host/file_lock.h"
#include "pelmo/edit/record_edit.h"
#include "pelmo/record_edit_fixture.h"

namespace {

class RecordOwnerTest : public SmallDbTest {
 protected:
  // Mark record 3 through db, opened with its memo file, and leave it open.
  void mark_and_leave(EditDb* db) {
    ASSERT_EQ(edit_open(db, "mark", dbf.c_str(), true, 0), 0);
    EditRecord was, now;
    ASSERT_EQ(edit_read(db, 3, was), 0);
    std::memcpy(now, was, sizeof now);
    now[0] = '*';
    ASSERT_EQ(edit_write(db, 3, was, now), 0);
  }
  // Whether another open file description can take the exclusive lock now.
  bool lock_free() {
    HostLockResult r = HOST_LOCK_FAILED;
    const int fd = host_open_locked(dbf.c_str(), HOST_OPEN_WRITING, HOST_LOCK_EXCLUSIVE, 0, &r);
    if (fd >= 0) host_file_close(fd);
    return fd >= 0;
  }
};

TEST_F(RecordOwnerTest, AnEditLeftWithoutItsCloseIsClosedInItsOrder) {
  const std::string table = read_file_bytes(dbf), memo = read_file_bytes(dir.file("T.DBT"));
  {
    EditDb db;
    mark_and_leave(&db);
    EXPECT_FALSE(lock_free()) << "held while the edit is open";
  }
  EXPECT_EQ(read_file_bytes(dbf), table) << "a change left without its close is taken back";
  EXPECT_EQ(read_file_bytes(dir.file("T.DBT")), memo);
  EXPECT_FALSE(host_path_exists((dbf + DB_JOURNAL_SUFFIX).c_str()));
  EXPECT_TRUE(lock_free()) << "the table is closed";
  // The same change closed with status 0 is made.
  {
    EditDb db;
    mark_and_leave(&db);
    EXPECT_EQ(edit_close(&db, 0), 0);
  }
  const std::string bytes = read_file_bytes(dbf);
  EXPECT_EQ(bytes[flag_at(3)], '*');
  EXPECT_EQ(bytes.substr(1, 3), today_bytes()) << "the header of a change is rewritten";
  // A refusal before any write leaves the files as they were, closed.
  const std::string before = read_file_bytes(dbf);
  {
    EditDb db;
    ASSERT_EQ(edit_open(&db, "mark", dbf.c_str(), true, 0), 0);
    EXPECT_NE(edit_check_file_record(&db, 99), 0);
  }
  EXPECT_EQ(read_file_bytes(dbf), before);
  EXPECT_TRUE(lock_free());
}

using RecordOwnerDeathTest = RecordOwnerTest;

// A termination that arrives while the edit holds it ends the program when
// the edit goes, closed or not: no early return keeps it held.
TEST_F(RecordOwnerDeathTest, TerminationHeldByAnEditActsWhenTheEditGoes) {
  EXPECT_EXIT(
      {
        {
          EditDb db;
          mark_and_leave(&db);
          std::raise(SIGTERM);  // held: the program goes on
        }
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_NE(read_file_bytes(dbf).substr(1, 3), today_bytes())
      << "the change was not taken back before the signal acted";
  EXPECT_FALSE(host_path_exists((dbf + DB_JOURNAL_SUFFIX).c_str())) << "its journal is left";
}

}  // namespace
