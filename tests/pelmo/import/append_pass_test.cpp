// pelmo import's append checks and writes in one pass: a row refused after
// the first rows went out past the ends the headers count cuts both files
// back to their bytes, with every problem of the input listed; a refusal
// found before anything went out writes nothing at all; and a failing file
// operation at any step leaves, once the next program has settled the
// database, the old database or the new one, a full disk said as such.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db/journal.h"
#include "db/settle.h"
#include "host/fault.h"
#include "host/file.h"
#include "pelmo/cli/commands.h"
#include "pelmo/record_edit_fixture.h"
#include "support/file_bytes.h"

namespace {

// Rows of a file each, with a memo text of about a block: n of them make
// about n * 700 bytes of the two files.
std::string rows_csv(int n) {
  std::string csv = "FILENAME,FILESIZE,FIELD_A,memo\n";
  for (int i = 0; i < n; ++i)
    csv += "F" + std::to_string(i) + ".TXT," + std::to_string(i % 99999) + ",row " + std::to_string(i) + ",\"" +
           std::string(300 + i % 200, 'm') + "\"\n";
  return csv;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class AppendPassTest : public FaultDbTest {};

TEST_F(AppendPassTest, ARowRefusedAfterTheFirstWritesCutsBothFilesBackAndEveryProblemIsListed) {
  // 20,000 rows write some 14 MB; rows 15,000 and 19,999 are refused, long
  // after the first 4 MiB went out.
  std::string csv = rows_csv(20000);
  const auto replace_name = [&](int row, const std::string& name) {
    const std::string was = "\nF" + std::to_string(row - 1) + ".TXT,";
    csv.replace(csv.find(was) + 1, was.size() - 2, name);
  };
  replace_name(15000, "NAME-TOO-LONG.TXT");
  replace_name(19999, "ALSO-TOO-LONG.TXT");
  write_file_bytes(dir.file("rows.csv"), csv);
  const std::vector<std::string> names = names_in(dir.path);
  fault_log_writes(true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_here(pelmo_import, {"import", dbf, dir.file("rows.csv")}), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  int64_t past_end = 0;
  for (const FaultWrite& w : fault_write_log())
    past_end += w.offset >= static_cast<int64_t>(table_before.size()) - 1 ? w.length : 0;
  fault_reset();
  EXPECT_GT(past_end, 4 << 20) << "the rows before the problem went out";
  EXPECT_EQ(err,
            "row 15000, FILENAME: needs 17 bytes, the field holds 12\n"
            "row 19999, FILENAME: needs 17 bytes, the field holds 12\n"
            "pelmo import: " +
                dbf + ": nothing imported: 2 problems in " + dir.file("rows.csv") + "\n");
  EXPECT_TRUE(read_file_bytes(dbf) == table_before) << "the table is cut back";
  EXPECT_TRUE(read_file_bytes(dbt) == memo_before) << "the memo file is cut back";
  EXPECT_EQ(names_in(dir.path), names) << "no journal is left";

  // A problem in the first rows is found before anything goes out.
  write_file_bytes(dir.file("bad.csv"), "FILENAME\nNAME-TOO-LONG.TXT\n");
  fault_log_writes(true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_here(pelmo_import, {"import", dbf, dir.file("bad.csv"), "--add-new"}), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fault_write_log().empty()) << "a write was made";
  fault_reset();
  EXPECT_EQ(names_in(dir.path).size(), names.size() + 1) << "nothing beside the database";
}

// The export's record and stamp columns are read past in an append of its
// rows as new records and in a new database (no record there takes them),
// and the rows come out as they would with the columns kept: empty lines
// (also "") pass, a row of the wrong shape is refused.
TEST_F(AppendPassTest, TheRecordAndStampColumnsAreReadPast) {
  write_file_bytes(dir.file("rows.csv"),
                   "record,stamp,FILENAME,FIELD_A\n"
                   "3,bcdfghjk,A.TXT,a\n"
                   "\n"
                   "\"\"\n"
                   ",,B.TXT,b\n");
  for (const char* mode : {"", "new"}) {
    SCOPED_TRACE(mode);
    const std::string db = *mode ? dir.file("N.DBF") : dbf;
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_here(pelmo_import, {"import", db, dir.file("rows.csv"), *mode ? "--new" : "--add-new"}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(*mode ? "with 2 records" : "appended 2 records"), std::string::npos) << out;
    const std::string table = read_file_bytes(db);
    const int64_t first = *mode ? 3 : 9;
    EXPECT_EQ(table.substr(static_cast<size_t>(field_at(first, 0)), 5), "A.TXT");
    EXPECT_EQ(table.substr(static_cast<size_t>(field_at(first + 1, 0)), 5), "B.TXT");
    EXPECT_EQ(table.substr(static_cast<size_t>(field_at(first + 1, 4)), 1), "b");
  }
  write_file_bytes(dir.file("bad.csv"), "record,stamp,FILENAME\n3,x,A.TXT,extra\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_here(pelmo_import, {"import", dbf, dir.file("bad.csv")}), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr().substr(0, 46), "row 1: has 4 values, the header names 3 column");
}

// Every file operation of a run failing in turn (the nth of its kind, until
// the run no longer reaches an nth): the import fails, and once the next
// program has settled the database it is the old one, both files byte for
// byte, or the new one; a write that finds the disk full says so.
TEST_F(AppendPassTest, AFailureAnywhereLeavesTheOldDatabaseOrTheNew) {
  write_file_bytes(dir.file("rows.csv"), rows_csv(40));
  testing::internal::CaptureStdout();
  ASSERT_EQ(run_here(pelmo_import, {"import", dbf, dir.file("rows.csv")}), 0);
  testing::internal::GetCapturedStdout();
  const std::string table_new = read_file_bytes(dbf).substr(4), memo_new = read_file_bytes(dbt);
  const auto judged = [&]() -> std::string {
    if (db_settle(dbf.c_str(), 0, nullptr) == DB_SETTLE_CANNOT) return "a journal is left that cannot be settled";
    if (host_path_exists((dbf + DB_JOURNAL_SUFFIX).c_str())) return "a journal is left";
    const std::string table = read_file_bytes(dbf), memo = read_file_bytes(dbt);
    if (table == table_before && memo == memo_before) return "old";
    if (table.substr(4) == table_new && memo == memo_new) return "new";
    return "neither";
  };
  int faults = 0;
  bool full_said = false;
  for (int op = 0; op < FAULT_OP_COUNT; ++op) {
    for (int nth = 1; nth < 10000; ++nth) {
      write_file_bytes(dbf, table_before);
      write_file_bytes(dbt, memo_before);
      fault_reset();
      fault_arm(static_cast<FaultOp>(op), nth);
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      const int status = run_here(pelmo_import, {"import", dbf, dir.file("rows.csv")});
      const std::string err = testing::internal::GetCapturedStderr();
      testing::internal::GetCapturedStdout();
      const bool fired = fault_fired();
      fault_reset();
      const std::string state = judged();
      const std::string at = std::string(fault_op_name(static_cast<FaultOp>(op))) + " " + std::to_string(nth);
      if (!fired) {
        EXPECT_TRUE(status == 0 && state == "new") << at << ": a run without a fault did not complete";
        break;
      }
      ++faults;
      EXPECT_TRUE(state == "old" || state == "new") << at << ": " << state;
      EXPECT_TRUE(status != 0 || state == "new") << at << ": a failure reported success";
      full_said =
          full_said || err.find("nothing imported, the database is as it was: the disk is full") != std::string::npos;
    }
  }
  EXPECT_GT(faults, 10);
  EXPECT_TRUE(full_said) << "a write that failed with ENOSPC";
}

}  // namespace
