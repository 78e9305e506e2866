// Files of this process's own: a work file is made readable by its owner
// alone and an existing one of another user is never opened; a file without
// a name is the user's alone and leaves nothing in its directory, also
// where standard input is kept; a new file takes the bits asked for, less
// the umask.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/fault.h"
#include "host/file.h"
#include "host/spool.h"
#include "host/unnamed_file.h"
#include "support/temp_dir.h"

namespace {

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets the umask for the test and gives the old one back.
struct Umask {
  mode_t old;
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
};

TEST(FileOwn, AWorkFileIsMadeForItsOwnerAlone) {
  Umask u(022);
  TempDir dir;
  const std::string work = dir.file("PELMO.$WK");
  int fd = host_file_open_plain(work.c_str());
  ASSERT_GE(fd, 0);
  host_file_close(fd);
  EXPECT_EQ(mode_of(work), 0600u);
  // Its own existing file opens again, as it is.
  fd = host_file_open_plain(work.c_str());
  EXPECT_GE(fd, 0);
  if (fd >= 0) host_file_close(fd);
}

TEST(FileOwn, AnotherUsersFileIsNeverOpened) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user";
  TempDir dir;
  const std::string work = dir.file("PELMO.$WK");
  write_file_bytes(work, "theirs");
  ASSERT_EQ(::chown(work.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(work.c_str(), 0666), 0);
  EXPECT_EQ(host_file_open_plain(work.c_str()), -1);
  EXPECT_EQ(read_file_bytes(work), "theirs");
}

// The file without a name, made by O_TMPFILE or, where the file system has
// none, under a fresh name removed at once: either way the user's own (0600,
// whatever the umask), nameless from the start, and nothing is left.
TEST(FileOwn, AFileWithoutANameIsTheUsersAloneAndLeavesNothingBehind) {
  for (bool unnamed_files : {true, false}) {
    SCOPED_TRACE(unnamed_files ? "O_TMPFILE" : "a file system without O_TMPFILE");
    TempDir dir;
    Umask open_to_all(0);
    fault_reset();
    fault_unnamed_files_missing(!unnamed_files);
    int fd = host_file_anonymous(dir.file("T.DBF").c_str());
    fault_reset();
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_nlink, 0u) << "the file has a name";
    EXPECT_EQ(host_file_write(fd, "text\x1a", 5), 5);
    ASSERT_EQ(host_file_seek(fd, 0, SEEK_SET), 0);
    char back[6] = {};
    EXPECT_EQ(host_file_read(fd, back, 5), 5);
    EXPECT_EQ(std::string(back), "text\x1a");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << "the file has a name in its directory";
    host_file_close(fd);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    fault_unnamed_files_missing(!unnamed_files);
    EXPECT_EQ(host_file_anonymous(dir.file("NONE/T.DBF").c_str()), -1) << "a directory that does not exist";
    fault_reset();
  }
}

// Standard input kept for a second reading goes into such a file in
// $TMPDIR, whole, and leaves nothing there.
TEST(FileOwn, StandardInputIsKeptInAFileWithoutAName) {
  TempDir dir, tmp;
  const std::string input = std::string(200000, 'x') + "end";
  write_file_bytes(dir.file("in"), input);
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string saved_tmpdir = old_tmpdir ? old_tmpdir : "";
  ::setenv("TMPDIR", tmp.path.c_str(), 1);
  for (bool unnamed_files : {true, false}) {
    SCOPED_TRACE(unnamed_files ? "O_TMPFILE" : "a file system without O_TMPFILE");
    Umask open_to_all(0);
    const int saved_stdin = ::dup(0);
    const int in = ::open(dir.file("in").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    ::dup2(in, 0);
    ::close(in);
    fault_reset();
    fault_unnamed_files_missing(!unnamed_files);
    const int fd = host_spool_stdin();
    fault_reset();
    ::dup2(saved_stdin, 0);
    ::close(saved_stdin);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_nlink, 0u);
    std::string back(input.size() + 1, '\0');
    EXPECT_EQ(host_file_read(fd, back.data(), static_cast<long>(back.size())), static_cast<long>(input.size()));
    back.resize(input.size());
    EXPECT_TRUE(back == input);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << "something was left in $TMPDIR";
    host_file_close(fd);
  }
  if (old_tmpdir) {
    ::setenv("TMPDIR", saved_tmpdir.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

TEST(FileOwn, ANewFileTakesTheBitsAskedLessTheUmask) {
  TempDir dir;
  struct Case {
    int asked;
    mode_t mask;
    mode_t expected;
  };
  const Case cases[] = {{0600, 022, 0600}, {0644, 077, 0600}, {0666, 022, 0644}, {0640, 027, 0640}};
  int n = 0;
  for (const Case& c : cases) {
    Umask u(c.mask);
    const std::string path = dir.file("F" + std::to_string(n++));
    int fd = host_file_create_new_mode(path.c_str(), c.asked);
    ASSERT_GE(fd, 0);
    host_file_close(fd);
    EXPECT_EQ(mode_of(path), c.expected) << std::oct << c.asked << " under umask " << c.mask;
    EXPECT_EQ(host_file_mode(path.c_str()), static_cast<int>(c.expected));
  }
  const std::string link = dir.file("L");
  ASSERT_EQ(::symlink(dir.file("F0").c_str(), link.c_str()), 0);
  EXPECT_EQ(host_file_mode(link.c_str()), 0600) << "a link is followed";
  EXPECT_EQ(host_file_mode(dir.path.c_str()), -1) << "a directory";
  EXPECT_EQ(host_file_create_new_mode(dir.file("F0").c_str(), 0600), -1) << "a name that exists";
}

}  // namespace
