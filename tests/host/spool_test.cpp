// Standard input kept in a temporary file takes no more than the free space
// of its folder leaves: before each piece, twice the piece must be free.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/fault.h"
#include "host/file.h"
#include "host/spool.h"
#include "support/temp_dir.h"

namespace {

// host_spool_stdin with standard input read from the file at path; the
// descriptor (closed here) tells only whether it worked: 0, or errno.
int spool_from(const std::string& path, std::string* dir_used) {
  const int saved = ::dup(0);
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ::dup2(in, 0);
  ::close(in);
  const int fd = host_spool_stdin(dir_used);
  const int error = errno;
  ::dup2(saved, 0);
  ::close(saved);
  if (fd < 0) return error;
  host_file_close(fd);
  return 0;
}

TEST(Spool, StopsBeforeTheFreeSpaceRunsShort) {
  TempDir dir, tmp;
  write_file_bytes(dir.file("in"), std::string(size_t{3} << 20, 'x'));
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", tmp.path.c_str(), 1);
  const struct {
    int64_t free_bytes;
    int result;
  } cases[] = {
      {int64_t{2} << 20, 0},             // twice a piece: every piece goes
      {(int64_t{2} << 20) - 1, ENOSPC},  // less: the first piece stops it
      {int64_t{100} << 20, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.free_bytes);
    fault_reset();
    fault_free_bytes(c.free_bytes);
    std::string used;
    EXPECT_EQ(spool_from(dir.file("in"), &used), c.result);
    EXPECT_EQ(used, tmp.path);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << "something was left in $TMPDIR";
  }
  fault_reset();
  if (old) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

}  // namespace
