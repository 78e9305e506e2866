// pelmo repair with a failing file operation at each step of a run: the
// command fails and the database is the old one, with no file of the
// repair's left beside it, or it is the repaired one, its kept file beside
// it, and a run that fails says so.  A failure of the second of the two
// renames leaves the journal, and the next program that opens the database
// (here check) puts the repaired memo file in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/fault.h"
#include "pelmo/cli/commands.h"
#include "pelmo/damage_fixture.h"
#include "pelmo/pelmo_fixture.h"
#include "pelmo/read/check.h"

namespace fs = std::filesystem;

namespace {

int run_repair(const std::string& table) {
  std::vector<std::string> args = {"repair", table};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return pelmo_repair(static_cast<int>(args.size()), argv.data());
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RepairFault, EveryFailureLeavesTheOldDatabaseOrTheRepairedOne) {
  TempDir dir;
  const std::string dbf = dir.file("T.DBF"), dbt = dir.file("T.DBT"), kept = dir.file("T.DBF.kept");
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  // Both files change and the kept file is written: a blank pointer, a
  // shared text, a flag and bytes after the end mark.
  patch(dbf, field_at(7, SOURCELIST), "          ");
  patch(dbf, field_at(8, SOURCELIST), pointer(block_of(read_file_bytes(dbf), 3)));
  patch(dbf, flag_at(4), "?");
  append(dbf, "left over");
  const std::string old_dbf = read_file_bytes(dbf), old_dbt = read_file_bytes(dbt);
  auto put_back = [&] {
    for (const std::string& n : names_in(dir.path)) fs::remove(dir.file(n));
    write_file_bytes(dbf, old_dbf);
    write_file_bytes(dbt, old_dbt);
  };
  fault_reset();
  ASSERT_EQ(run_repair(dbf), 0);
  const std::string new_dbf = read_file_bytes(dbf), new_dbt = read_file_bytes(dbt), new_kept = read_file_bytes(kept);
  ASSERT_NE(new_dbf, old_dbf);
  ASSERT_NE(new_dbt, old_dbt);
  ASSERT_FALSE(new_kept.empty());
  const std::vector<std::string> old_names = {"T.DBF", "T.DBT"}, new_names = {"T.DBF", "T.DBF.kept", "T.DBT"};

  int faults = 0, repaired = 0, half = 0;
  for (int op = 0; op < FAULT_OP_COUNT; ++op) {
    for (FaultKind kind : {FAULT_ERROR, FAULT_SHORT}) {
      if (kind == FAULT_SHORT && op != FAULT_READ && op != FAULT_WRITE) continue;
      for (int nth = 1; nth < 100000; ++nth) {
        put_back();
        fault_reset();
        fault_arm(static_cast<FaultOp>(op), nth, kind);
        const int status = run_repair(dbf);
        const bool fired = fault_fired();
        fault_reset();
        const std::string at = std::string(fault_op_name(static_cast<FaultOp>(op))) + " " + std::to_string(nth) +
                               (kind == FAULT_SHORT ? " short" : "");
        // A journal that the run left is settled by the next program that
        // opens the database.
        const bool journal = fs::exists(dbf + ".journal");
        if (journal) {
          CheckReport report;
          std::string why;
          check_database(dbf.c_str(), &report, &why);
        }
        const std::string t = read_file_bytes(dbf), m = read_file_bytes(dbt);
        const std::vector<std::string> names = names_in(dir.path);
        const bool is_old = t == old_dbf && m == old_dbt && names == old_names;
        const bool is_new = t == new_dbf && m == new_dbt && names == new_names && read_file_bytes(kept) == new_kept;
        EXPECT_TRUE(is_old || is_new) << at << ": neither the old database nor the repaired one (" << names.size()
                                      << " files)";
        // A journal only after the first of the two renames: the table in place.
        EXPECT_TRUE(!journal || (is_new && status != 0)) << at << ": a journal was left without the table in place";
        half += journal;
        EXPECT_TRUE(status == 0 || is_old || journal) << at << ": a failed repair changed the database";
        EXPECT_TRUE(status != 0 || is_new) << at << ": a repair reported done is not in place";
        if (!fired) {
          EXPECT_EQ(status, 0) << at << ": a run without a fault failed";
          break;
        }
        ++faults;
        repaired += is_new;
      }
    }
  }
  std::printf("[ faults ] %d faulted runs of pelmo repair: %d still repaired, %d settled by the next program\n", faults,
              repaired, half);
  EXPECT_GT(faults, 20);
}

}  // namespace
