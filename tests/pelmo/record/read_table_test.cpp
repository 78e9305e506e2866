// The read side's one opener: its handle closes what it opened on every way
// out (the shared lock goes with it), a failure leaves nothing open, and each
// way a database cannot be read has its one status and message.
#include <gtest/gtest.h>

#include <unistd.h>

#include "host/file.h"
#include "host/file_lock.h"
#include "pelmo/cli/commands.h"
#include "pelmo/pelmo_fixture.h"
#include "pelmo/record/read_table.h"
#include "support/file_bytes.h"

namespace {

class ReadTableTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("T.DBF");
  void SetUp() override { ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0); }
  // Whether another open file description can take the exclusive lock now.
  bool lock_free() {
    HostLockResult r = HOST_LOCK_FAILED;
    const int fd = host_open_locked(dbf.c_str(), HOST_OPEN_WRITING, HOST_LOCK_EXCLUSIVE, 0, &r);
    if (fd >= 0) host_file_close(fd);
    return fd >= 0;
  }
};

TEST_F(ReadTableTest, TheHandleClosesBothFilesAndGivesTheLockBack) {
  {
    ReadDb db;
    std::string why;
    ASSERT_EQ(read_table_open(dbf.c_str(), READ_PELMORA, 0, &db, &why), 0) << why;
    ASSERT_EQ(read_memo_open(dbf.c_str(), &db, &why), 0) << why;
    EXPECT_FALSE(lock_free()) << "a reader holds the shared lock";
  }
  EXPECT_TRUE(lock_free());
  // The table opened and the memo file not: the table is closed all the same.
  ASSERT_EQ(unlink(dir.file("T.DBT").c_str()), 0);
  {
    ReadDb db;
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_db_open("show", dbf.c_str(), 0, true, &db, " (a hint)"), PELMO_UNUSABLE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pelmo show: " + dir.file("T.DBT") + ": the memo file cannot be read: no such file (a hint)\n");
  }
  EXPECT_TRUE(lock_free());
}

TEST_F(ReadTableTest, EachFailureHasItsStatusAndWords) {
  write_file_bytes(dir.file("SHORT.DBF"), "short");
  std::string foreign = read_file_bytes(dbf);
  foreign[10] = 76;  // record length 76
  write_file_bytes(dir.file("O.DBF"), foreign);
  const struct {
    std::string path;
    ReadTableKind kind;
    int status;
    std::string why;
  } cases[] = {
      {dir.file("NONE.DBF"), READ_PELMORA, PELMO_UNUSABLE, dir.file("NONE.DBF") + ": cannot be read: no such file"},
      {dir.path, READ_PELMORA, PELMO_UNUSABLE, dir.path + ": cannot be read: it is a directory"},
      {dir.file("SHORT.DBF"), READ_ANY_TABLE, PELMO_UNUSABLE,
       dir.file("SHORT.DBF") + ": is shorter than a table header"},
      {dir.file("O.DBF"), READ_PELMORA, PELMO_UNUSABLE,
       dir.file("O.DBF") + ": is no Pelmora table: record length 76, a Pelmora table has 194"},
      {dir.file("O.DBF"), READ_ANY_TABLE, 0, ""},  // the check judges it itself
  };
  for (const auto& c : cases) {
    ReadDb db;
    std::string why;
    EXPECT_EQ(read_table_open(c.path.c_str(), c.kind, 0, &db, &why), c.status) << c.path;
    EXPECT_EQ(why, c.why) << c.path;
    EXPECT_EQ(db.table.fd >= 0, c.status == 0) << c.path << ": open only after a success";
  }
  // A table another process writes.
  HostLockResult r = HOST_LOCK_FAILED;
  const int writer = host_open_locked(dbf.c_str(), HOST_OPEN_WRITING, HOST_LOCK_EXCLUSIVE, 0, &r);
  ASSERT_GE(writer, 0);
  ReadDb db;
  std::string why;
  EXPECT_EQ(read_table_open(dbf.c_str(), READ_PELMORA, 0, &db, &why), PELMO_IN_USE);
  EXPECT_EQ(why, dbf + " is in use by another process");
  host_file_close(writer);
}

}  // namespace
