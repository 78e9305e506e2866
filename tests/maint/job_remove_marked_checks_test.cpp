// The name checks of the jobs that work on an existing table, seen through
// the remove-marked job: which message each refusal shows, and that nothing
// on disk changes.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "console/keys.h"
#include "db/memo.h"
#include "db/table.h"
#include "host/file.h"
#include "job_run_fixture.h"
#include "maint/jobs.h"
#include "tools/sample_db.h"

namespace {

// NO_MEMO is the full database with its memo file deleted afterwards. OTHER_TABLE has a memo file
// but a different record layout.
enum class Setup { NONE, DATABASE, NO_MEMO, OTHER_TABLE, DIRECTORY };

struct NameCase {
  const char* what;
  std::string typed;  // "@" stands for the temporary directory
  Setup setup;        // what lies at @/data.dbf
  const char* message;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

// Replaces the first "@" and no other. A name without one is typed as it stands, which the
// relative and drive-letter cases rely on.
std::string expand(const std::string& typed, const std::string& dir) {
  std::string out = typed;
  size_t at = out.find('@');
  if (at != std::string::npos) out.replace(at, 1, dir);
  return out;
}

// A failed ASSERT returns from this function alone, and the calling test goes on. The macros also
// require the function to return void.
void make(Setup setup, const std::string& dbf) {
  switch (setup) {
    case Setup::NONE: break;
    case Setup::DATABASE:
    case Setup::NO_MEMO: {
      SampleDb db;
      // Two file records behind the caption and help records, the second marked: 4 records, of
      // which packing would leave 3. A job that went ahead by mistake would thus change the file.
      db.records.resize(2);
      db.records[1].flag = '*';
      ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
      if (setup == Setup::NO_MEMO) {
        ASSERT_EQ(unlink(name_memo_of(dbf.c_str()).c_str()), 0);
      }
      break;
    }
    case Setup::OTHER_TABLE: {
      // One 12-byte field and the deletion flag make records of 13 bytes instead of 194. The memo
      // file is created as well, so a missing memo cannot be what gets reported.
      FieldSpec f[1] = {{"NAME", 'C', 12, 0}};
      ASSERT_EQ(db_create(dbf.c_str(), 1, f), DB_OK);
      ASSERT_EQ(dbt_create(name_memo_of(dbf.c_str()).c_str()), DB_OK);
      break;
    }
    case Setup::DIRECTORY: ASSERT_EQ(mkdir(dbf.c_str(), 0755), 0); break;
  }
}

class NameChecks : public JobRun, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameChecks, ShowsTheFirstFailingCheckAndChangesNothing) {
  const NameCase& c = GetParam();
  std::string typed = expand(c.typed, dir.path);
  SCOPED_TRACE(std::string(c.what) + ": " + typed);
  std::string dbf = path("data.dbf");
  make(c.setup, dbf);
  // A directory has no bytes to compare, so that case checks the message alone.
  std::string before = c.setup == Setup::DIRECTORY ? "" : read_file_bytes(dbf);

  std::string shown = message_at_wait(typed_line(typed), maint_remove_marked);
  // The captured screen text may go on behind the message, so just its beginning is compared.
  EXPECT_EQ(shown.substr(0, std::string(c.message).size()), c.message);
  if (c.setup != Setup::DIRECTORY) {
    EXPECT_EQ(read_file_bytes(dbf), before);
  }
}

// The cases fix the order of the checks as well. "data.txt" fails both the extension and the
// full-path check, and the extension message wins. The relative "data.dbf" passes the first check,
// which accepts lower case, and fails the second. The last five names have the extension, and what
// lies on disk decides for those with a full path.
INSTANTIATE_TEST_SUITE_P(
    Refusals, NameChecks,
    ::testing::Values(NameCase{"no .DBF in the name", "@/data.dat", Setup::DATABASE, "ファイル名称が不適切です"},
                      NameCase{".DBF checked before the path", "data.txt", Setup::DATABASE, "ファイル名称が不適切です"},
                      NameCase{"relative path", "data.dbf", Setup::DATABASE, "出力名称はフルパスで記入して下さい"},
                      NameCase{"a DOS drive letter is no full path", "A:\\DATA.DBF", Setup::NONE,
                               "出力名称はフルパスで記入して下さい"},
                      NameCase{"no such file", "@/data.dbf", Setup::NONE, "該当するファイルがありません"},
                      NameCase{"record length not 194", "@/data.dbf", Setup::OTHER_TABLE, "ファイル構造が違っています"},
                      NameCase{"memo file missing", "@/data.dbf", Setup::NO_MEMO, "ＤＢＴファイルがオープン出来ません"},
                      NameCase{"a directory of that name", "@/data.dbf", Setup::DIRECTORY,
                               "ファイルがオープンできません"}));

struct SilentCase {
  const char* what;
  Keys keys;
};
void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.what; }

class SilentReturn : public JobRun, public ::testing::WithParamInterface<SilentCase> {};

// A valid database with a marked record is in place, so a job that did not stop would have
// something to pack.
TEST_P(SilentReturn, ReturnsZeroWithoutAMessage) {
  const SilentCase& c = GetParam();
  SCOPED_TRACE(c.what);
  std::string dbf = path("data.dbf");
  make(Setup::DATABASE, dbf);
  std::string before = read_file_bytes(dbf);

  kbd_use_script(c.keys);
  EXPECT_EQ(maint_remove_marked(), 0);
  EXPECT_EQ(kbd_script_left(), 0);
  // A message box sounds the bell, so a console without that character means no box was shown.
  EXPECT_EQ(console.find('\a'), std::string::npos) << "no message box beeped";
  EXPECT_EQ(read_file_bytes(dbf), before);
}

// The last two names contain ".dbf", so the extension check would not refuse them. It is the first
// character, a blank or a double-byte one, that makes the job return quietly.
INSTANTIATE_TEST_SUITE_P(GiveUp, SilentReturn,
                         ::testing::Values(SilentCase{"Esc at once", press(27)},
                                           SilentCase{"RETURN on the untouched field", press(13)},
                                           SilentCase{"leading blank", typed_line(" /x.dbf")},
                                           SilentCase{"first character double-byte", typed_line(utf8(u8"／x.dbf"))}));

using NameCut = JobRun;

// A space is part of a Linux name; the name ends at the field's padding.
TEST_F(NameCut, TheNameKeepsItsSpacesAndItsCase) {
  std::string dbf = path("My Data.Dbf");
  make(Setup::DATABASE, dbf);
  // The file that a name cut at its first space would point to; it must not appear.
  std::string other = path("My");
  kbd_use_script(typed_line(dbf) + press('y') + press(' '));
  EXPECT_EQ(maint_remove_marked(), 1);
  // Three of the four records remain: caption, help and the unmarked file record.
  EXPECT_EQ(file_count(read_file_bytes(dbf)), 3u) << "the marked record was packed away";
  EXPECT_FALSE(host_path_exists(other.c_str()));
}

}  // namespace
