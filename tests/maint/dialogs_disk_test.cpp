#include <gtest/gtest.h>

#include <string>

#include "host/fault.h"
#include "host/file.h"
#include "jobs/disk.h"
#include "support/temp_dir.h"

namespace {

struct SpaceCase {
  std::string path;
  int64_t free;
  int32_t need;
  int expected;
};

struct DiskFixture : ::testing::Test {
  void TearDown() override { fault_free_bytes(-1); }
};

TEST_F(DiskFixture, HasDiskSpaceWantsMoreThanTheNeedOnAFullPathOrHere) {
  const SpaceCase cases[] = {
      {"/tmp/x.DBF", 16000, 16000, 0},
      {"/tmp/x.DBF", 16001, 16000, 1},
      {"/tmp/x.DBF", 0, 0, 0},
      {"/tmp/x.DBF", 1, 0, 1},
      {"/no/such/dir/x.DBF", 120001, 120000, 1},
      {" ", 120000, 120000, 0},
      {" ", 120001, 120000, 1},
      // Where the drive-letter test stood: a name that says nothing of where
      // it lies is not measured.
      {"x.DBF", 1 << 30, 16000, 0},
      {"data/x.DBF", 1 << 30, 16000, 0},
      {"A:\\X.DBF", 1 << 30, 16000, 0},
      {"", 1 << 30, 16000, 0},
      {"  ", 1 << 30, 16000, 0},
      // More free space than 32 bits hold.
      {"/tmp/x.DBF", int64_t{5} << 32, 2147483647, 1},
  };
  for (const SpaceCase& c : cases) {
    fault_free_bytes(c.free);
    std::string path = c.path;
    EXPECT_EQ(has_disk_space(path.data(), c.need), c.expected)
        << "path '" << c.path << "' free " << c.free << " need " << c.need;
    EXPECT_EQ(path, c.path) << "the name is left as given";
  }
}

TEST_F(DiskFixture, DiskFreeIsZeroWhenNothingCanBeMeasured) {
  fault_free_bytes(-1);
  host_paths_are_sjis(true);
  char broken[] = "/\xFF\xFE";  // no Shift-JIS, so no name the system can be given
  int64_t free = disk_free(broken);
  int space = has_disk_space(broken, 0);
  host_paths_are_sjis(false);
  EXPECT_EQ(free, 0);
  EXPECT_EQ(space, 0);
}

TEST_F(DiskFixture, MeasuresTheRealFileSystem) {
  TempDir dir;
  std::string path = dir.file("NEW.DBF");
  EXPECT_GT(disk_free(path.c_str()), 0);
  EXPECT_EQ(has_disk_space(path.data(), 0), 1);
  char here[] = " ";
  EXPECT_GT(disk_free(here), 0);
}

TEST(FileSize, RegularFilesOnly) {
  TempDir dir;
  write_file_bytes(dir.file("five"), "12345");
  write_file_bytes(dir.file("empty"), "");
  EXPECT_EQ(file_size(dir.file("five").c_str()), 5);
  EXPECT_EQ(file_size(dir.file("empty").c_str()), 0);
  EXPECT_EQ(file_size(dir.file("missing").c_str()), 0);
  EXPECT_EQ(file_size(dir.path.c_str()), 0);
}

}  // namespace
