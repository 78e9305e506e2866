// An SQLite input is read as the file it names and nothing else: a name
// that looks like a URI is a file name, nothing is written beside the input
// (no -shm, no journal), a write-ahead log whose changes are not yet in the
// file is refused rather than passed over, and a table "records" that never
// ends (a recursive view) stops the import with a message.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <dirent.h>

#include <set>
#include <string>

#include "pelmo/pelmo_fixture.h"
#include "support/file_bytes.h"

namespace {

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) names.insert(e->d_name);
    ::closedir(d);
  }
  return names;
}

// Run SQL on the database file at path; "" or SQLite's message.
std::string sql(sqlite3* db, const std::string& statements) {
  char* message = nullptr;
  if (sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return "";
  std::string m = message ? message : "failed";
  sqlite3_free(message);
  return m;
}

class SqliteInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sample_build(dir.file("T.DBF").c_str(), small_db()), 0);
    std::string err;
    ASSERT_EQ(pelmo("export T.DBF --format sqlite -o all.sqlite", &err), 0) << err;
  }
  int pelmo(const std::string& args, std::string* err = nullptr, std::string* out = nullptr) {
    std::string o, e;
    const int status = run_program(dir.path, "pelmo " + args, out ? out : &o, &e);
    if (err) *err = e;
    return status;
  }
  // Records the table of the database N.DBF counts.
  uint32_t count_of(const std::string& name) { return file_count(read_file_bytes(dir.file(name))); }
  TempDir dir;
};

TEST_F(SqliteInputTest, ANameThatLooksLikeAUriIsTheFileOfThatName) {
  // "file:lit.sqlite" holds one row; lit.sqlite, which SQLite would open for
  // that URI, holds all six.
  write_file_bytes(dir.file("lit.sqlite"), read_file_bytes(dir.file("all.sqlite")));
  write_file_bytes(dir.file("file:lit.sqlite"), read_file_bytes(dir.file("all.sqlite")));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(dir.file("file:lit.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sql(db, "DELETE FROM records WHERE record > 3;"), "");
  sqlite3_close(db);
  std::string err;
  ASSERT_EQ(pelmo("import ONE.DBF file:lit.sqlite --new", &err), 0) << err;
  EXPECT_EQ(count_of("ONE.DBF"), 3u) << "the records 1, 2 and the one row of file:lit.sqlite";
  // Names with the characters a URI gives a meaning to are files as well.
  for (const char* name : {"a?mode=memory.sqlite", "b#x.sqlite", "c%41.sqlite"}) {
    SCOPED_TRACE(name);
    write_file_bytes(dir.file(name), read_file_bytes(dir.file("all.sqlite")));
    const std::string table = std::string("N") + name[0] + ".DBF";
    ASSERT_EQ(pelmo("import " + table + " '" + name + "' --new", &err), 0) << err;
    EXPECT_EQ(count_of(table), 7u);
  }
}

TEST_F(SqliteInputTest, NothingIsWrittenBesideTheInput) {
  // The input alone in a directory of its own.
  const std::string in = dir.file("in");
  ASSERT_EQ(::mkdir(in.c_str(), 0755), 0);
  write_file_bytes(in + "/x.sqlite", read_file_bytes(dir.file("all.sqlite")));
  const std::set<std::string> before = names_in(in);
  std::string err;
  ASSERT_EQ(pelmo("import X.DBF in/x.sqlite --new", &err), 0) << err;
  EXPECT_EQ(count_of("X.DBF"), 7u);
  EXPECT_EQ(names_in(in), before);
}

TEST_F(SqliteInputTest, AWriteAheadLogWithChangesNotInTheFileIsRefusedAndNothingIsWrittenBesideIt) {
  // A copy of a database in WAL mode and its log, taken while the log held
  // a change (the deletion of five rows) that is not yet in the file: a
  // program still has it open, or stopped while writing.
  const std::string in = dir.file("in");
  ASSERT_EQ(::mkdir(in.c_str(), 0755), 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(dir.file("all.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sql(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; DELETE FROM records WHERE record > 3;"), "");
  write_file_bytes(in + "/w.sqlite", read_file_bytes(dir.file("all.sqlite")));
  write_file_bytes(in + "/w.sqlite-wal", read_file_bytes(dir.file("all.sqlite-wal")));
  sqlite3_close(db);
  ASSERT_GT(read_file_bytes(in + "/w.sqlite-wal").size(), 0u);
  const std::set<std::string> before = names_in(in);
  std::string err;
  EXPECT_EQ(pelmo("import W.DBF in/w.sqlite --new", &err), 1) << err;
  EXPECT_NE(err.find("in/w.sqlite: its write-ahead log in/w.sqlite-wal holds changes that are not yet in the file"),
            std::string::npos)
      << err;
  EXPECT_EQ(names_in(in), before) << "no -shm, nothing beside the input";
  EXPECT_FALSE(names_in(dir.path).count("W.DBF"));
  // Once the log is folded in (its program closes the database), the rows
  // it holds are imported: the one row left.
  ASSERT_EQ(sqlite3_open_v2((in + "/w.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sql(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE;"), "");
  sqlite3_close(db);
  ASSERT_EQ(pelmo("import W.DBF in/w.sqlite --new", &err), 0) << err;
  EXPECT_EQ(count_of("W.DBF"), 3u);
}

TEST_F(SqliteInputTest, ARecordsViewThatNeverEndsIsStoppedWithAMessage) {
  const struct {
    const char* what;
    const char* view;
  } cases[] = {
      // Rows without end, each cheap.
      {"endless rows",
       "CREATE VIEW records AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
       "SELECT 'A.TXT' AS FILENAME FROM n;"},
      // One row whose making never ends.
      {"an endless row",
       "CREATE VIEW records AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
       "SELECT 'A.TXT' AS FILENAME FROM (SELECT max(i) AS m FROM n);"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("v.sqlite");
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    ASSERT_EQ(sql(db, c.view), "");
    sqlite3_close(db);
    std::string err;
    EXPECT_EQ(pelmo("import V.DBF v.sqlite --new", &err), 1) << err;
    EXPECT_NE(err.find("v.sqlite: the reading of the table \"records\" was stopped after more work than"),
              std::string::npos)
        << err;
    EXPECT_FALSE(names_in(dir.path).count("V.DBF"));
  }
}

}  // namespace
