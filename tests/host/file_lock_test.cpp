// Locks on whole files: shared with shared, exclusive alone, between two
// opens of one process and against classic POSIX record locks of another;
// busy told apart from a failure; a wait that ends when the holder lets go
// and one that runs out; a name that lost its file to a rename; the opens
// that refuse what is not a plain file; and the stamp that tells a file
// changed behind the lock.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "host/file.h"
#include "host/file_lock.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

const char* kind_name(HostLockKind k) { return k == HOST_LOCK_SHARED ? "shared" : "exclusive"; }

// Another open file description of path, for reading and writing.
int open_rw(const std::string& path) { return host_file_open_rw(path.c_str()); }

TEST(FileLock, TwoOpensOfOneFileConflictAsTheKindsSay) {
  struct Case {
    HostLockKind first, second;
    HostLockResult expected;
  };
  const Case cases[] = {
      {HOST_LOCK_SHARED, HOST_LOCK_SHARED, HOST_LOCK_TAKEN},
      {HOST_LOCK_SHARED, HOST_LOCK_EXCLUSIVE, HOST_LOCK_BUSY},
      {HOST_LOCK_EXCLUSIVE, HOST_LOCK_SHARED, HOST_LOCK_BUSY},
      {HOST_LOCK_EXCLUSIVE, HOST_LOCK_EXCLUSIVE, HOST_LOCK_BUSY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kind_name(c.first)) + " then " + kind_name(c.second));
    TempDir dir;
    const std::string path = dir.file("T.DBF");
    write_file_bytes(path, "table");
    int a = open_rw(path), b = open_rw(path);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(host_lock_fd(a, c.first, 0), HOST_LOCK_TAKEN);
    EXPECT_EQ(host_lock_fd(b, c.second, 0), c.expected);
    // Closing the holder gives its lock back.
    host_file_close(a);
    EXPECT_EQ(host_lock_fd(b, c.second, 0), HOST_LOCK_TAKEN);
    host_file_close(b);
  }
}

TEST(FileLock, AFailureOfTheSystemIsNotBusy) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  write_file_bytes(path, "table");
  // An exclusive lock needs write access.
  int ro = host_file_open_read(path.c_str());
  ASSERT_GE(ro, 0);
  errno = 0;
  EXPECT_EQ(host_lock_fd(ro, HOST_LOCK_EXCLUSIVE, 0), HOST_LOCK_FAILED);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(host_lock_fd(ro, HOST_LOCK_SHARED, 0), HOST_LOCK_TAKEN);
  host_file_close(ro);
  EXPECT_EQ(host_lock_fd(-1, HOST_LOCK_SHARED, 0), HOST_LOCK_FAILED);
}

// The child of the tests below: takes a classic POSIX lock (as lockf does,
// the kind byte it is sent says which), says so, and gives it back when it
// is told to (or after a pause when told 'p').
std::string g_child_path;

void posix_lock_holder(int in, int out) {
  int kind = child_get(in);
  int fd = ::open(g_child_path.c_str(), O_RDWR);
  struct flock fl {};
  fl.l_type = static_cast<short>(kind == 'x' ? F_WRLCK : F_RDLCK);
  fl.l_whence = SEEK_SET;
  if (fd < 0 || ::fcntl(fd, F_SETLK, &fl) != 0) {
    child_put(out, 'n');
    return;
  }
  child_put(out, 'y');
  if (child_get(in) == 'p') ::usleep(200 * 1000);
  ::close(fd);
}

// The child that tries a classic POSIX lock while the test holds its own
// lock: 'b' when it was refused as busy, 'y' when it got it.
void posix_lock_try(int in, int out) {
  int kind = child_get(in);
  int fd = ::open(g_child_path.c_str(), O_RDWR);
  struct flock fl {};
  fl.l_type = static_cast<short>(kind == 'x' ? F_WRLCK : F_RDLCK);
  fl.l_whence = SEEK_SET;
  int r = fd < 0 ? -1 : ::fcntl(fd, F_SETLK, &fl);
  child_put(out, r == 0 ? 'y' : (errno == EAGAIN || errno == EACCES) ? 'b' : 'e');
}

TEST(FileLock, ClassicRecordLocksOfAnotherProcessTakePart) {
  TempDir dir;
  g_child_path = dir.file("T.DBF");
  write_file_bytes(g_child_path, "table");
  int fd = open_rw(g_child_path);
  ASSERT_GE(fd, 0);

  // Theirs against ours.
  Child c = child_start(false, posix_lock_holder);
  child_put(c.to, 'x');
  ASSERT_EQ(child_get(c.from), 'y');
  EXPECT_EQ(host_lock_fd(fd, HOST_LOCK_SHARED, 0), HOST_LOCK_BUSY);
  EXPECT_EQ(host_lock_fd(fd, HOST_LOCK_EXCLUSIVE, 0), HOST_LOCK_BUSY);
  child_put(c.to, 'r');
  EXPECT_EQ(child_finish(&c), 0);

  c = child_start(false, posix_lock_holder);
  child_put(c.to, 's');
  ASSERT_EQ(child_get(c.from), 'y');
  EXPECT_EQ(host_lock_fd(fd, HOST_LOCK_SHARED, 0), HOST_LOCK_TAKEN);
  EXPECT_EQ(host_lock_fd(fd, HOST_LOCK_EXCLUSIVE, 0), HOST_LOCK_BUSY);
  child_put(c.to, 'r');
  EXPECT_EQ(child_finish(&c), 0);

  // Ours against theirs.
  ASSERT_EQ(host_lock_fd(fd, HOST_LOCK_EXCLUSIVE, 0), HOST_LOCK_TAKEN);
  c = child_start(false, posix_lock_try);
  child_put(c.to, 's');
  EXPECT_EQ(child_get(c.from), 'b');
  EXPECT_EQ(child_finish(&c), 0);
  ASSERT_EQ(host_lock_fd(fd, HOST_LOCK_SHARED, 0), HOST_LOCK_TAKEN);
  c = child_start(false, posix_lock_try);
  child_put(c.to, 's');
  EXPECT_EQ(child_get(c.from), 'y');
  EXPECT_EQ(child_finish(&c), 0);
  ASSERT_EQ(host_lock_release(fd), 0);
  c = child_start(false, posix_lock_try);
  child_put(c.to, 'x');
  EXPECT_EQ(child_get(c.from), 'y');
  EXPECT_EQ(child_finish(&c), 0);
  host_file_close(fd);
}

TEST(FileLock, AWaitEndsWhenTheHolderLetsGoAndRunsOutWhenItDoesNot) {
  TempDir dir;
  g_child_path = dir.file("T.DBF");
  write_file_bytes(g_child_path, "table");
  int fd = open_rw(g_child_path);
  ASSERT_GE(fd, 0);

  Child c = child_start(false, posix_lock_holder);
  child_put(c.to, 'x');
  ASSERT_EQ(child_get(c.from), 'y');
  // A short wait runs out while the holder keeps its lock.
  EXPECT_EQ(host_lock_fd(fd, HOST_LOCK_EXCLUSIVE, 0.1), HOST_LOCK_BUSY);
  // The holder lets go after a pause; a long wait gets the lock then.
  child_put(c.to, 'p');
  EXPECT_EQ(host_lock_fd(fd, HOST_LOCK_EXCLUSIVE, 30), HOST_LOCK_TAKEN);
  EXPECT_EQ(child_finish(&c), 0);
  host_file_close(fd);
}

TEST(FileLock, ANameThatLostItsFileToARenameIsToldAndTheLockGivenBack) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  const std::string beside = dir.file("T.NEW");
  write_file_bytes(path, "old");
  write_file_bytes(beside, "new");
  int old_fd = open_rw(path);
  ASSERT_GE(old_fd, 0);
  ASSERT_EQ(std::rename(beside.c_str(), path.c_str()), 0);

  EXPECT_EQ(host_lock_named(old_fd, path.c_str(), HOST_LOCK_EXCLUSIVE, 0), HOST_LOCK_MOVED);
  // Given back: another open of the old file takes it.
  int again = host_file_open_flags((std::string("/proc/self/fd/") + std::to_string(old_fd)).c_str(), O_RDWR, 0);
  ASSERT_GE(again, 0);
  EXPECT_EQ(host_lock_fd(again, HOST_LOCK_EXCLUSIVE, 0), HOST_LOCK_TAKEN);
  host_file_close(again);

  // The new file under the name is the one host_open_locked locks.
  HostLockResult r;
  int fd = host_open_locked(path.c_str(), HOST_OPEN_WRITING, HOST_LOCK_EXCLUSIVE, 0, &r);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(r, HOST_LOCK_TAKEN);
  char buf[4] = {};
  EXPECT_EQ(host_file_read(fd, buf, 3), 3);
  EXPECT_EQ(std::string(buf), "new");
  // A symbolic link that leads to the file still names it.
  const std::string link = dir.file("L.DBF");
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  int other = open_rw(path);
  EXPECT_EQ(host_lock_named(other, link.c_str(), HOST_LOCK_SHARED, 0), HOST_LOCK_BUSY);
  host_file_close(fd);
  EXPECT_EQ(host_lock_named(other, link.c_str(), HOST_LOCK_SHARED, 0), HOST_LOCK_TAKEN);
  host_file_close(other);
  host_file_close(old_fd);
}

TEST(FileLock, OpenLockedIsBusyOrFailsWithNothingHeld) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  write_file_bytes(path, "table");
  int holder = open_rw(path);
  ASSERT_EQ(host_lock_fd(holder, HOST_LOCK_EXCLUSIVE, 0), HOST_LOCK_TAKEN);
  struct Case {
    HostLockOpen how;
    HostLockKind kind;
  };
  const Case cases[] = {{HOST_OPEN_READING, HOST_LOCK_SHARED},
                        {HOST_OPEN_WRITING, HOST_LOCK_EXCLUSIVE},
                        {HOST_OPEN_IN_PLACE, HOST_LOCK_EXCLUSIVE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.how));
    HostLockResult r = HOST_LOCK_TAKEN;
    EXPECT_EQ(host_open_locked(path.c_str(), c.how, c.kind, 0, &r), -1);
    EXPECT_EQ(r, HOST_LOCK_BUSY);
  }
  host_file_close(holder);
  HostLockResult r = HOST_LOCK_TAKEN;
  errno = 0;
  EXPECT_EQ(host_open_locked(dir.file("NONE.DBF").c_str(), HOST_OPEN_READING, HOST_LOCK_SHARED, 0, &r), -1);
  EXPECT_EQ(r, HOST_LOCK_FAILED);
  EXPECT_EQ(errno, ENOENT);
  // Reading gives a shared lock only: a writer of its own is refused meanwhile.
  int reader = host_open_locked(path.c_str(), HOST_OPEN_READING, HOST_LOCK_SHARED, 0, &r);
  ASSERT_GE(reader, 0);
  int writer = open_rw(path);
  EXPECT_EQ(host_lock_fd(writer, HOST_LOCK_EXCLUSIVE, 0), HOST_LOCK_BUSY);
  host_file_close(writer);
  host_file_close(reader);
}

TEST(FileLock, InPlaceRefusesWhatIsNoPlainFileAndLeavesItAlone) {
  TempDir dir;
  const std::string target = dir.file("OTHER.DBF");
  write_file_bytes(target, "someone else's");
  const std::string link = dir.file("LINK.DBF");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const std::string fifo = dir.file("FIFO.DBF");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string sub = dir.file("DIR.DBF");
  ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {{link, ELOOP}, {fifo, EINVAL}, {sub, EISDIR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HostLockResult r = HOST_LOCK_TAKEN;
    errno = 0;
    EXPECT_EQ(host_open_locked(c.path.c_str(), HOST_OPEN_IN_PLACE, HOST_LOCK_EXCLUSIVE, 0, &r), -1);
    EXPECT_EQ(r, HOST_LOCK_FAILED);
    EXPECT_EQ(errno, c.error);
  }
  EXPECT_EQ(read_file_bytes(target), "someone else's");
  // Writing (not in place) goes through the link, as any open does.
  HostLockResult r;
  int fd = host_open_locked(link.c_str(), HOST_OPEN_WRITING, HOST_LOCK_EXCLUSIVE, 0, &r);
  EXPECT_GE(fd, 0);
  if (fd >= 0) host_file_close(fd);
}

TEST(FileLock, TheStampTellsAFileChangedOrReplacedMeanwhile) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  write_file_bytes(path, "0123456789");
  struct Case {
    const char* what;
    void (*change)(const std::string& path);
    int unchanged;
  };
  const Case cases[] = {
      {"nothing", [](const std::string&) {}, 1},
      {"grown", [](const std::string& p) { write_file_bytes(p, "0123456789A"); }, 0},
      {"same size, new time",
       [](const std::string& p) {
         struct timespec t[2] = {{0, UTIME_OMIT}, {12345, 678}};
         ::utimensat(AT_FDCWD, p.c_str(), t, 0);
       },
       0},
      {"replaced by a rename",
       [](const std::string& p) {
         write_file_bytes(p + ".new", "0123456789");
         std::rename((p + ".new").c_str(), p.c_str());
       },
       0},
      {"removed", [](const std::string& p) { ::unlink(p.c_str()); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file_bytes(path, "0123456789");
    int fd = open_rw(path);
    HostFileStamp stamp{};
    ASSERT_EQ(host_file_stamp(fd, &stamp), 1);
    EXPECT_EQ(stamp.size, 10);
    c.change(path);
    EXPECT_EQ(host_file_unchanged(path.c_str(), stamp), c.unchanged);
    host_file_close(fd);
  }
}

}  // namespace
