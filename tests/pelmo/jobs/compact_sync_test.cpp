// pelmo compact forces the new database to the disk before it names it: a
// sync the system cannot confirm (of the table, of the memo file or of the
// journal that names them) ends the command as a failure that says so, the
// source as it was and nothing left beside it; a sync of the directory that
// fails changes nothing of a copy that is whole in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/fault.h"
#include "pelmo/cli/commands.h"
#include "pelmo/pelmo_fixture.h"

namespace {

int run_compact(std::string source, std::string target) {
  std::vector<std::string> args = {"compact", std::move(source), std::move(target)};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return pelmo_compact(static_cast<int>(args.size()), argv.data());
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CompactSync, AFailedSyncOfANewFileLeavesNothingAndSaysSo) {
  TempDir dir;
  const std::string dbf = dir.file("T.DBF"), dbt = dir.file("T.DBT"), target = dir.file("N.DBF");
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  const FileState table = file_state(dbf), memo = file_state(dbt);
  fault_reset();
  ASSERT_EQ(run_compact(dbf, target), PELMO_OK);
  const std::string new_table = read_file_bytes(target), new_memo = read_file_bytes(dir.file("N.DBT"));
  const int syncs = fault_calls(FAULT_SYNC);
  ASSERT_EQ(syncs, 5) << "the table, the memo file, the journal that names them and its directory, the directory";
  // Why three: the directory's syncs, the journal's and the one after the
  // names, are made where what they force is done, and a failure there
  // leaves it done.
  const int forced_first = 3;

  for (int nth = 1; nth <= syncs; ++nth) {
    SCOPED_TRACE("sync " + std::to_string(nth) + " fails");
    std::filesystem::remove(target);
    std::filesystem::remove(dir.file("N.DBT"));
    fault_reset();
    fault_arm(FAULT_SYNC, nth);
    testing::internal::CaptureStderr();
    const int status = run_compact(dbf, target);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fault_fired());
    fault_reset();
    EXPECT_TRUE(same_state(file_state(dbf), table) && same_state(file_state(dbt), memo)) << "the source changed";
    if (nth <= forced_first) {
      EXPECT_EQ(status, PELMO_FAILED);
      EXPECT_EQ(err, "pelmo compact: " + target +
                         ": the new files could not be forced to the disk, nothing was left: read or write error\n");
      EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"T.DBF", "T.DBT"}));
    } else {
      EXPECT_EQ(status, PELMO_OK) << err;
      EXPECT_EQ(err, "");
      EXPECT_TRUE(read_file_bytes(target) == new_table && read_file_bytes(dir.file("N.DBT")) == new_memo)
          << "the copy is not whole in its place";
    }
  }
}

}  // namespace
