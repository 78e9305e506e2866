// The commands that change records in place or add them (pelmo mark and
// unmark of many records, add of many files, memo --set, import's append and
// --update) are each one edit, all or nothing (db/edit_journal.h): stopped
// at each named step of a run by the program built for the tests and killed
// there, the next program that opens the database (pelmo check) calls it
// sound, and it is the old database or the new one, byte for byte (the
// header's date aside), with nothing left beside it.  What a killed append
// of an older program left past the counts is cut by the next writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "db/edit_journal.h"
#include "step_run.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace fs = std::filesystem;

namespace {

const std::string BIN = PELMO_BIN_DIR;
const std::string PELMO = BIN + "/pelmo";
const std::string STEPPED = BIN + "/pelmo_stepped";

// Both files, the table's date of last update (bytes 1 to 3) aside.
struct Db {
  std::string table, memo;
  bool operator==(const Db& o) const { return table == o.table && memo == o.memo; }
};
Db db_of(const std::string& dir) {
  Db d{read_file_bytes(dir + "/D.DBF"), read_file_bytes(dir + "/D.DBT")};
  if (d.table.size() >= 4) d.table.replace(1, 3, 3, '.');
  return d;
}

struct EditCommand {
  const char* what;
  std::vector<std::string> args;  // after pelmo
};

class EditSteps : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    if (!fs::exists(STEPPED)) GTEST_SKIP() << "pelmo is not built";
    // Rows to append: another database's, exported.
    SampleDb rows = sample_generate(30, 4, SAMPLE_MEMO_MIXED, 21);
    ASSERT_EQ(sample_build(dir.file("R.DBF").c_str(), rows), 0);
    ASSERT_EQ(step_run({PELMO, "export", "R.DBF", "--format", "csv", "--deleted", "-o", "rows.csv"}, dir.path), 0);
    fs::remove(dir.file("R.DBF"));
    fs::remove(dir.file("R.DBT"));
    for (const char* f : {"ONE.TXT", "TWO.TXT", "THREE.TXT"}) write_file_bytes(dir.file(f), f);
    write_file_bytes(dir.file("text.txt"), std::string(3000, 'x') + "\nthe end of a long memo text\n");
  }
  void reset() {
    for (const std::string& n : names_in(dir.path, HIDDEN_LEFT_OUT))
      if (n.rfind("D.", 0) == 0) fs::remove(dir.file(n));
    ASSERT_EQ(sample_build(dir.file("D.DBF").c_str(), sample_generate(40, 6, SAMPLE_MEMO_MIXED, 9)), 0);
  }
};

const EditCommand EDITS[] = {
    {"mark of many records", {"mark", "D.DBF", "3-30", "35", "40"}},
    {"unmark of many records", {"unmark", "D.DBF", "3-42"}},
    {"add of many files", {"add", "D.DBF", "ONE.TXT", "TWO.TXT", "THREE.TXT", "--memo-from", "text.txt"}},
    {"memo --set", {"memo", "D.DBF", "7", "--set", "text.txt"}},
    {"set", {"set", "D.DBF", "9", "FIELD_B=changed"}},
    {"import (append)", {"import", "D.DBF", "rows.csv", "--add-new"}},
};

TEST_F(EditSteps, KilledAtEveryStepTheNextCheckFindsTheOldDatabaseOrTheNew) {
  for (const EditCommand& c : EDITS) {
    SCOPED_TRACE(c.what);
    reset();
    const Db old_db = db_of(dir.path);
    std::vector<std::string> args = {STEPPED};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string log = dir.file(".steps");
    fs::remove(log);
    Started whole = step_start(args, dir.path, "", log);
    ASSERT_EQ(step_finish(&whole), 0) << read_file_bytes(whole.err);
    const Db new_db = db_of(dir.path);
    ASSERT_FALSE(new_db == old_db);
    const std::vector<std::string> steps = lines_of(read_file_bytes(log));
    const std::vector<std::string> edit_steps = {DB_EDIT_STEP_BEGUN, DB_EDIT_STEP_FORCED, DB_EDIT_STEP_COMMITTED,
                                                 DB_EDIT_STEP_WRITTEN, DB_EDIT_STEP_ENDED};
    // The steps of the edit among the others it passes (the table locked,
    // the import's writing begun), in their order.
    std::vector<std::string> of_the_edit;
    for (const std::string& step : steps)
      if (std::find(edit_steps.begin(), edit_steps.end(), step) != edit_steps.end()) of_the_edit.push_back(step);
    ASSERT_EQ(of_the_edit, edit_steps) << "the command is one edit";
    for (const std::string& step : steps) {
      SCOPED_TRACE("killed at " + step);
      reset();
      Started r = step_start(args, dir.path, step);
      ASSERT_TRUE(step_stopped(&r)) << read_file_bytes(r.err);
      step_kill(&r);
      std::string err;
      EXPECT_EQ(step_run({PELMO, "check", "D.DBF"}, dir.path, &err), 0) << "the next check: " << err;
      const Db now = db_of(dir.path);
      const bool made = step == DB_EDIT_STEP_COMMITTED || step == DB_EDIT_STEP_WRITTEN || step == DB_EDIT_STEP_ENDED;
      EXPECT_TRUE(now == (made ? new_db : old_db)) << (made ? "not the new database" : "not the old database");
      EXPECT_EQ(names_in(dir.path, HIDDEN_LEFT_OUT),
                (std::set<std::string>{"D.DBF", "D.DBT", "ONE.TXT", "THREE.TXT", "TWO.TXT", "rows.csv", "text.txt"}));
    }
  }
}

// Bytes after the table's end mark and past the memo file's next block are
// no leftover of an edit (a killed edit's journal takes its appends back):
// they may be records and texts that a repair recovers.  The next add
// refuses them and leaves both files as they are.
TEST_F(EditSteps, WhatLiesPastTheEndsIsLeftForARepair) {
  reset();
  std::string table = read_file_bytes(dir.file("D.DBF")), memo = read_file_bytes(dir.file("D.DBT"));
  table += std::string(5000, 'r');
  memo.resize((memo.size() + 511) / 512 * 512, '\0');
  memo += std::string(70000, 't') + "\x1A";
  write_file_bytes(dir.file("D.DBF"), table);
  write_file_bytes(dir.file("D.DBT"), memo);
  std::string err;
  ASSERT_NE(step_run({PELMO, "check", "D.DBF"}, dir.path, &err), 0)
      << "the bytes past the ends are no problem to check";
  EXPECT_NE(step_run({PELMO, "add", "D.DBF", "ONE.TXT", "--memo-from", "text.txt"}, dir.path, &err), 0) << err;
  EXPECT_NE(err.find("run pelmo repair"), std::string::npos) << err;
  EXPECT_EQ(read_file_bytes(dir.file("D.DBF")), table);
  EXPECT_EQ(read_file_bytes(dir.file("D.DBT")), memo);
}

}  // namespace
