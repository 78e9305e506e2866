// A table the user may only read: the converter exports it through a
// read-only open and leaves it exactly as it was, a header of day 0 included.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "cvt_fixture.h"
#include "host/fault.h"
#include "support/temp_dir.h"

namespace {

// Run the converter in a child that may not write the table: as an ordinary
// user (nobody) when the test runs as root, whom file modes do not stop.
// Returns the exit status, or -1 when the child could not get there.
int run_as_reader(const std::vector<std::string>& args) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    _exit(run_cvt(args).status);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 100) return -1;
  return WEXITSTATUS(status);
}

struct timespec mtime_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}

TEST(CvtReadOnly, TableWithoutWriteAccessIsExportedAndLeftAsItWas) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
  const std::string table = dir.file("RO.DBF");
  const std::string out = dir.file("OUT.TXT");
  ASSERT_TRUE(build_pelmora(table, {{' ', record_text({"A.TXT", "100"})}}));
  patch_file(table, 3, std::string(1, '\0'));  // day 0: a writable open rewrites it at close
  ASSERT_EQ(::chmod(table.c_str(), 0444), 0);
  const std::string before = read_file_bytes(table);
  const struct timespec stamp = mtime_of(table);

  ASSERT_EQ(run_as_reader({table, out, "BLANK"}), 0);
  EXPECT_EQ(read_file_bytes(out), "A.TXT 100       \r\n\x1a");
  EXPECT_EQ(read_file_bytes(table), before);
  const struct timespec after = mtime_of(table);
  EXPECT_EQ(after.tv_sec, stamp.tv_sec);
  EXPECT_EQ(after.tv_nsec, stamp.tv_nsec);
}

TEST(CvtReadOnly, WritableTableKeepsTheDayZeroRewrite) {
  // Where the open for writing succeeds, the engine's close rewrites a header
  // of day 0 with today's date, as it always has.
  TempDir dir;
  const std::string table = dir.file("RW.DBF");
  ASSERT_TRUE(build_pelmora(table, {{' ', record_text({"A.TXT", "100"})}}));
  patch_file(table, 3, std::string(1, '\0'));
  fault_reset();
  ASSERT_EQ(run_cvt({table, dir.file("OUT.TXT"), "SDF"}).status, 0);
  EXPECT_NE(read_file_bytes(table)[3], '\0');
}

}  // namespace
