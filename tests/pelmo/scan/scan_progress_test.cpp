// The count a scan shows on a terminal while its walk goes on: once the
// walk has taken about a second, "N files" on standard error, redrawn as it
// grows, and wiped at the end; nothing when standard error is no terminal.
// The clock is the test's own (each reading a step later), so nothing here
// waits for the real one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/fault.h"
#include "pelmo/cli/progress.h"
#include "pelmo/scan/scan_walk.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

std::string g_tree;
std::string g_error_file;  // standard error goes there when set

// Walk the tree with the count shown, the clock a quarter of a second
// later at each reading; then say so on the pipe.
void walk_with_progress(int, int out) {
  if (!g_error_file.empty()) {
    const int fd = ::open(g_error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  fault_clock(100, 0.25);
  Progress p;
  progress_begin_counting(&p, "files");
  ScanWalkAsk ask;
  ask.roots = {g_tree};
  ask.recursive = true;
  ask.progress = &p;
  ScanWalk w;
  scan_walk(scan_host_source(), ask, &w);
  progress_end(&p);
  child_put(out, w.files.size() == 40 ? 'y' : 'n');
}

TEST(ScanProgress, TheFilesFoundAreCountedOnATerminalAndWipedAtTheEnd) {
  TempDir dir;
  g_tree = dir.file("tree");
  for (int f = 0; f < 20; ++f) {
    const std::string folder = g_tree + "/f" + std::to_string(f);
    std::filesystem::create_directories(folder);
    write_file_bytes(folder + "/a", "");
    write_file_bytes(folder + "/b", "");
  }
  Child c = child_start(true, walk_with_progress);
  std::string shown;
  ASSERT_TRUE(child_read_terminal(&c, " files", &shown)) << shown;
  EXPECT_EQ(child_get(c.from), 'y');
  const int status = child_finish(&c, &shown);
  EXPECT_EQ(child_describe_status(status), "exited with status 0");
  // The counts grow folder by folder, the last one the whole walk's.
  EXPECT_NE(shown.find("\r40 files"), std::string::npos) << shown;
  size_t drawn = 0;
  for (size_t at = shown.find(" files"); at != std::string::npos; at = shown.find(" files", at + 1)) ++drawn;
  EXPECT_GT(drawn, 5u) << "redrawn as the walk goes on: " << shown;
  EXPECT_EQ(shown.find("\r2 files"), std::string::npos) << "nothing before about a second: " << shown;
  // The last thing written is the wipe: spaces between two CRs.
  const size_t wipe = shown.rfind('\r', shown.size() - 2);
  ASSERT_NE(wipe, std::string::npos);
  EXPECT_EQ(shown.substr(wipe + 1, shown.size() - wipe - 2).find_first_not_of(' '), std::string::npos) << shown;

  // Standard error a file: nothing is written there.
  g_error_file = dir.file("err.txt");
  Child quiet = child_start(true, walk_with_progress);
  EXPECT_EQ(child_get(quiet.from), 'y');
  std::string on_terminal;
  EXPECT_EQ(child_describe_status(child_finish(&quiet, &on_terminal)), "exited with status 0");
  g_error_file.clear();
  EXPECT_EQ(read_file_bytes(dir.file("err.txt")), "");
  EXPECT_EQ(on_terminal.find(" files"), std::string::npos) << on_terminal;
}

}  // namespace
