// Pelmaint's checks of an existing database (pack, delete-all, the source of
// the copy) over real tables that are not Pelmora tables (tests/foreign):
// each is refused with a reason and no file is changed beyond what the
// engine's own rule rewrites (the date of a header whose day byte is 0,
// which Pelmaint keeps), and none is made.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "jobs/copy.h"
#include "jobs/job_codes.h"
#include "jobs/open_pair.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(ForeignChecks, PelmaintsChecksRefuseEveryForeignTable) {
  const std::string data = std::string(PELMO_SOURCE_DIR) + "/tests/foreign/data";
  TempDir dir;
  std::vector<std::string> tables;
  for (const auto& e : fs::directory_iterator(data)) {
    fs::copy_file(e.path(), dir.file(e.path().filename().string()));
    if (e.path().extension() == ".dbf") tables.push_back(e.path().filename().string());
  }
  ASSERT_GE(tables.size(), 20u);
  std::map<std::string, std::string> before;
  for (const auto& e : fs::directory_iterator(dir.path)) before[e.path().string()] = read_file_bytes(e.path().string());
  for (const std::string& t : tables) {
    const std::string path = dir.file(t);
    DbTable table{};
    DbMemo memo{};
    EXPECT_NE(job_open_existing(path.c_str(), &table, &memo), JOB_OK) << t;
    EXPECT_FALSE(db_is_open(&table)) << t;
    EXPECT_NE(job_copy_check_source(path.c_str(), &table, &memo), JOB_OK) << t;
  }
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir.path)) {
    ++files;
    const std::string name = e.path().string();
    ASSERT_TRUE(before.count(name)) << name << " was made";
    std::string now = read_file_bytes(name), then = before[name];
    // A header of day 0 gets today's date when the engine closes the table.
    if (then.size() >= 4 && then[3] == '\0' && now.size() == then.size()) now.replace(1, 3, then, 1, 3);
    EXPECT_EQ(now, then) << name << " changed";
  }
  EXPECT_EQ(files, before.size());
}

}  // namespace
