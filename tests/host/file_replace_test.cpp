// A file built beside another and renamed over it: the path holds the old
// file or the new one, the new one keeps the old mode and owner, a symbolic
// link at the path is replaced and never written through, and a file not put
// in place is removed only while its name still holds it.  The identity
// checks tell a name that still holds the file seen from one that does not.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/file.h"
#include "host/file_replace.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t OTHER_ID = 65534;

std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct stat lstat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Build a replacement of path holding bytes, beside it as PATH.replacing;
// returns with the file ready and the caller's descriptor closed.
void build(const std::string& path, const std::string& bytes, HostReplace* r, const HostFileId& like) {
  ASSERT_EQ(host_replace_begin_at((path + ".replacing").c_str(), r), 0) << path;
  ASSERT_EQ(host_file_write(r->fd, bytes.data(), static_cast<long>(bytes.size())), static_cast<long>(bytes.size()));
  ASSERT_EQ(host_file_close(r->fd), 0);
  r->fd = -1;
  ASSERT_EQ(host_replace_ready(r, like), 0);
}

TEST(FileReplace, TheNewFileTakesThePlaceWithTheOldModeAndOwner) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  write_file_bytes(path, "old contents");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  // Why only as root: nobody else may give a file to another owner.
  if (root) {
    ASSERT_EQ(::chown(path.c_str(), OTHER_ID, OTHER_ID), 0);
  }
  HostFileId old_id{};
  ASSERT_EQ(host_name_id(path.c_str(), &old_id), 1);
  int reader = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);

  HostReplace r;
  build(path, "new contents, longer than the old", &r, old_id);
  EXPECT_EQ(read_file_bytes(path), "old contents") << "the path holds the old file until the rename";
  EXPECT_EQ(listing(dir.path).size(), 2u) << "the new file lies beside the old one";
  ASSERT_EQ(host_replace_put(&r, path.c_str()), 0);
  host_replace_drop(&r);

  EXPECT_EQ(read_file_bytes(path), "new contents, longer than the old");
  EXPECT_EQ(listing(dir.path), std::vector<std::string>{"T.DBF"}) << "no file is left beside it";
  struct stat st = lstat_of(path);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, root ? OTHER_ID : ::geteuid());
  EXPECT_EQ(st.st_gid, root ? OTHER_ID : old_id.group);
  char buf[32] = {};
  EXPECT_EQ(::pread(reader, buf, sizeof buf - 1, 0), 12) << "a reader of the old file still reads it whole";
  EXPECT_STREQ(buf, "old contents");
  ::close(reader);
}

TEST(FileReplace, ALinkAtThePathIsReplacedAndWhatItPointsToStaysAsItWas) {
  TempDir dir;
  const std::string path = dir.file("L.DBF"), other = dir.file("OTHER");
  write_file_bytes(other, "somebody else's file");
  fs::create_symlink(other, path);
  HostFileId like{0, 0, 0600, static_cast<uint32_t>(::geteuid()), static_cast<uint32_t>(::getegid())};
  HostReplace r;
  build(path, "made anew", &r, like);
  ASSERT_EQ(host_replace_put(&r, path.c_str()), 0);
  host_replace_drop(&r);
  EXPECT_EQ(read_file_bytes(other), "somebody else's file");
  EXPECT_TRUE(S_ISREG(lstat_of(path).st_mode)) << "the link itself was replaced";
  EXPECT_EQ(read_file_bytes(path), "made anew");
}

// Taking a name that must be free: whatever holds it already (a file, a
// link, a dangling link) stays as it was, and the new file can still go.
TEST(FileReplace, TakeNameOnlyOfAFreeName) {
  TempDir dir;
  const std::string free_name = dir.file("FREE.DBF"), file = dir.file("FILE.DBF"), link = dir.file("LINK.DBF"),
                    dangling = dir.file("DANGLING.DBF");
  write_file_bytes(file, "old");
  fs::create_symlink(file, link);
  fs::create_symlink(dir.file("nowhere"), dangling);
  HostFileId like{0, 0, 0600, static_cast<uint32_t>(::geteuid()), static_cast<uint32_t>(::getegid())};
  for (const std::string& taken : {file, link, dangling}) {
    HostReplace r;
    build(taken, "new", &r, like);
    errno = 0;
    EXPECT_NE(host_replace_take_name(&r, taken.c_str()), 0) << taken;
    EXPECT_EQ(errno, EEXIST) << taken;
    EXPECT_FALSE(r.put) << taken;
    host_replace_drop(&r);
  }
  EXPECT_EQ(read_file_bytes(file), "old");
  EXPECT_TRUE(S_ISLNK(lstat_of(link).st_mode));
  EXPECT_TRUE(S_ISLNK(lstat_of(dangling).st_mode));
  HostReplace r;
  build(free_name, "new", &r, like);
  ASSERT_EQ(host_replace_take_name(&r, free_name.c_str()), 0);
  EXPECT_TRUE(r.put);
  host_replace_drop(&r);
  EXPECT_EQ(read_file_bytes(free_name), "new");
  EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"DANGLING.DBF", "FILE.DBF", "FREE.DBF", "LINK.DBF"}));
}

TEST(FileReplace, AFileNotPutInPlaceIsRemovedOnlyWhileItsNameHoldsIt) {
  struct Case {
    const char* what;
    // Done to the new file's name before the put and the drop.
    std::function<void(const std::string& made, const std::string& dir)> meanwhile;
    bool try_put;
    const char* left_at_made;  // contents at the new file's name afterwards, nullptr none
  };
  const Case cases[] = {
      {"dropped without a put", nullptr, false, nullptr},
      {"its name now holds another file",
       [](const std::string& made, const std::string&) {
         fs::remove(made);
         write_file_bytes(made, "another file");
       },
       true, "another file"},
      {"its name now holds a link",
       [](const std::string& made, const std::string& dir) {
         fs::remove(made);
         fs::create_symlink(dir + "/OTHER", made);
       },
       true, "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("T.DBF");
    write_file_bytes(path, "old");
    write_file_bytes(dir.file("OTHER"), "kept");
    HostFileId like{};
    ASSERT_EQ(host_name_id(path.c_str(), &like), 1);
    HostReplace r;
    build(path, "new", &r, like);
    const std::string made = r.name;
    if (c.meanwhile) c.meanwhile(made, dir.path);
    if (c.try_put) {
      EXPECT_EQ(host_replace_put(&r, path.c_str()), -1) << "only the file made takes the path's place";
    }
    host_replace_drop(&r);
    host_replace_drop(&r);
    EXPECT_EQ(read_file_bytes(path), "old");
    EXPECT_EQ(read_file_bytes(dir.file("OTHER")), "kept");
    if (c.left_at_made) {
      EXPECT_EQ(read_file_bytes(made), c.left_at_made);
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(made))) << "the new file is removed";
    }
  }
}

// The descriptors go with the handle, on every way out: the caller's still
// held and the module's own are closed, and a handle moved from holds none.
// The file stays for the job to drop or keep (a journal, half a replacement).
TEST(FileReplace, TheHandleClosesItsDescriptorsAndLeavesTheFileToTheJob) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  write_file_bytes(path, "old");
  std::string made;
  int fd = -1;
  {
    HostReplace r;
    ASSERT_EQ(host_replace_begin_at((path + ".replacing").c_str(), &r), 0);
    made = r.name;
    fd = r.fd;
    ASSERT_EQ(host_file_write(fd, "new", 3), 3);
    HostReplace moved(std::move(r));
    // What a move leaves behind is the promise tested here.
    EXPECT_EQ(r.fd, -1);      // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(r.own_fd, -1);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.fd, fd);
  }
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the caller's descriptor is closed";
  EXPECT_EQ(read_file_bytes(made), "new") << "the file is the job's to drop";
  EXPECT_EQ(read_file_bytes(path), "old");
  // Dropped by a handle that took its place: the descriptors it held before
  // are closed, and what it holds now goes by the drop.
  HostReplace a, b;
  ASSERT_EQ(host_replace_begin_at((path + ".a").c_str(), &a), 0);
  ASSERT_EQ(host_replace_begin_at((path + ".b").c_str(), &b), 0);
  const int a_fd = a.fd;
  const std::string b_name = b.name;
  a = std::move(b);
  EXPECT_EQ(::fcntl(a_fd, F_GETFD), -1);
  host_replace_drop(&a);
  EXPECT_FALSE(fs::exists(fs::symlink_status(b_name)));
}

TEST(FileReplace, BeginMakesNothingWhereNoFileCanBeMade) {
  TempDir dir;
  write_file_bytes(dir.file("PLAIN"), "x");
  for (const std::string& path : {dir.file("NO/T.DBF"), dir.file("PLAIN/T.DBF"), std::string()}) {
    SCOPED_TRACE(path);
    HostReplace r;
    EXPECT_EQ(host_replace_begin_at(path.empty() ? "" : (path + ".replacing").c_str(), &r), -1);
    EXPECT_EQ(r.fd, -1);
    EXPECT_EQ(r.own_fd, -1);
    host_replace_drop(&r);
  }
  EXPECT_EQ(listing(dir.path), std::vector<std::string>{"PLAIN"});
}

TEST(FileReplace, IdentityOfANameAndOfADescriptor) {
  TempDir dir;
  const std::string file = dir.file("F"), other = dir.file("G"), link = dir.file("L"), fifo = dir.file("P");
  write_file_bytes(file, "f");
  write_file_bytes(other, "g");
  fs::create_symlink(file, link);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir.file("D"));
  struct NameCase {
    std::string path;
    int regular;
  };
  for (const NameCase& c :
       std::vector<NameCase>{{file, 1}, {link, 0}, {fifo, 0}, {dir.file("D"), 0}, {dir.file("NONE"), 0}}) {
    HostFileId id{};
    EXPECT_EQ(host_name_id(c.path.c_str(), &id), c.regular) << c.path;
  }
  int fd = host_file_open_read(file.c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(host_fd_is_name(fd, file.c_str()), 1);
  EXPECT_EQ(host_fd_is_name(fd, link.c_str()), 0) << "a link to the same file is not its name";
  EXPECT_EQ(host_fd_is_name(fd, other.c_str()), 0);
  // The name now holds another file: it is no longer the file that was open.
  fs::rename(other, file);
  EXPECT_EQ(host_fd_is_name(fd, file.c_str()), 0);
  host_file_close(fd);
}

// host_dir_writable of path, asked in a child that runs as OTHER_ID when this
// process is root (root may write anywhere, so its answer shows nothing).
int writable_as_user(const std::string& path, const std::string& cwd) {
  pid_t pid = fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(OTHER_ID) != 0 || ::setuid(OTHER_ID) != 0)) _exit(10);
    if (::chdir(cwd.c_str()) != 0) _exit(11);
    _exit(host_dir_writable(path.c_str()));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FileReplace, DirectoryWritableIsAskedWithoutMakingAnything) {
  TempDir dir;
  fs::permissions(dir.path, fs::perms::all);
  const std::string open_dir = dir.file("OPEN"), shut_dir = dir.file("SHUT");
  fs::create_directory(open_dir);
  fs::create_directory(shut_dir);
  fs::permissions(open_dir, fs::perms::all);
  fs::permissions(shut_dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  write_file_bytes(dir.file("PLAIN"), "x");
  struct Case {
    std::string path, cwd;
    int want;
  };
  const Case cases[] = {
      {open_dir + "/NEW.DBF", dir.path, 1},
      {"PELMO.$WK", open_dir, 1},
      {" ", open_dir, 1},
      {shut_dir + "/NEW.DBF", dir.path, 0},
      {"PELMO.$WK", shut_dir, 0},
      {" ", shut_dir, 0},
      {dir.file("NONE/NEW.DBF"), dir.path, 0},
      {dir.file("PLAIN/NEW.DBF"), dir.path, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(writable_as_user(c.path, c.cwd), c.want) << c.path << " in " << c.cwd;
  EXPECT_TRUE(fs::is_empty(open_dir)) << "the test made nothing";
  EXPECT_TRUE(fs::is_empty(shut_dir));
}

}  // namespace
