// The one scheme of fresh names: the shapes the manual pages name for each
// file made under one (the output's ".OUT.PID-N.part", the editor's
// "pelmo-memo-PID-N.txt"), numbers that
// differ from call to call, the bits asked for, and a directory that is not
// there refused at once.
#include "host/fresh_name.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>

#include "host/editor.h"
#include "host/fault.h"
#include "host/file.h"
#include "host/file_replace.h"
#include "support/temp_dir.h"

namespace {

const std::string PID = std::to_string(static_cast<long>(::getpid()));

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(FreshName, EachFileMadeUnderOneHasTheShapeItsManualNames) {
  TempDir dir;
  const std::string out = dir.file("OUT.csv");
  std::string part;
  const int fd = host_file_create_beside(out.c_str(), &part);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(std::regex_match(part, std::regex(".*/\\.OUT\\.csv\\." + PID + "-[0-9]+\\.part"))) << part;
  host_file_close(fd);
  host_file_remove(part.c_str());

  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string saved = old_tmpdir ? old_tmpdir : "";
  ::setenv("TMPDIR", dir.path.c_str(), 1);
  std::string text;
  const int made = host_temp_text("pelmo-memo-", ".txt", "a text\n", &text);
  if (old_tmpdir) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ASSERT_EQ(made, 0);
  EXPECT_TRUE(std::regex_match(text, std::regex(".*/pelmo-memo-" + PID + "-[0-9]+\\.txt"))) << text;
  EXPECT_EQ(mode_of(text), 0600u);
  EXPECT_EQ(read_file_bytes(text), "a text\n");
}

TEST(FreshName, TheNumbersDifferAndTheBitsAreTheOnesAsked) {
  TempDir dir;
  std::set<std::string> names;
  const mode_t old = ::umask(0);
  for (int i = 0; i < 50; ++i) {
    std::string name;
    const int fd = host_file_create_fresh(dir.file("w."), ".tmp", i % 2 ? 0600 : 0640, &name);
    ASSERT_GE(fd, 0);
    host_file_close(fd);
    EXPECT_EQ(mode_of(name), i % 2 ? 0600u : 0640u) << name;
    names.insert(name);
  }
  ::umask(old);
  EXPECT_EQ(names.size(), 50u) << "two fresh names were the same";
}

// A failure other than a name that exists is not tried again and again.
TEST(FreshName, ADirectoryThatIsNotThereIsRefusedAtOnce) {
  TempDir dir;
  std::string name;
  fault_reset();
  errno = 0;
  EXPECT_EQ(host_file_create_fresh(dir.file("NONE/w."), "", 0600, &name), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(fault_calls(FAULT_OPEN), 1) << "the create was tried again";
  fault_reset();
}

}  // namespace
