// Reading a folder: every entry with what lstat says of it (a link is not
// followed), names as the system has them, nothing held open afterwards;
// a folder name that is a link, a file or nothing is refused.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "host/folder.h"
#include "support/hostile_name.h"
#include "support/temp_dir.h"

namespace {

// Counts this process's descriptors through /proc/self/fd. The iterator's own descriptor is
// counted too, but it is there on every call, so two counts can be compared with each other though
// neither is exact.
int open_descriptors() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n += e.path().filename() != "." ? 1 : 0;
  return n;
}

TEST(HostFolder, EachEntryWithItsKindSizeAndTimeWithoutFollowingLinks) {
  TempDir dir;
  const std::string root = dir.file("r");
  std::filesystem::create_directory(root);
  write_file_bytes(root + "/file.txt", "12345");
  // The first element is the access time and the second the modification time. The odd nanoseconds
  // make a reader that keeps whole seconds fail below.
  struct timespec times[2] = {{1600000000, 123456789}, {1600000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, (root + "/file.txt").c_str(), times, 0), 0);
  std::filesystem::create_directory(root + "/sub");
  // Nothing here writes "victim" directly, yet the kinds below expect it as a regular file: it
  // comes from these helper calls.
  ASSERT_EQ(make_hostile(HOSTILE_SYMLINK, root + "/link", root + "/victim"), "");
  ASSERT_EQ(make_hostile(HOSTILE_DANGLING_LINK, root + "/dangling", root + "/victim"), "");
  ASSERT_EQ(make_hostile(HOSTILE_FIFO, root + "/fifo", root + "/victim"), "");
  ASSERT_EQ(make_hostile(HOSTILE_SOCKET, root + "/sock", root + "/victim"), "");
  // A line break and a byte that is not valid UTF-8 show that names come back byte for byte.
  write_file_bytes(root + "/new\nline \xFF", "");

  const int before = open_descriptors();
  HostFolder f;
  ASSERT_EQ(host_folder_read(root.c_str(), &f), 0) << std::strerror(errno);
  EXPECT_EQ(open_descriptors(), before) << "the folder is closed again";
  struct stat own {};
  ASSERT_EQ(::stat(root.c_str(), &own), 0);
  EXPECT_EQ(f.device, static_cast<uint64_t>(own.st_dev));
  EXPECT_EQ(f.inode, static_cast<uint64_t>(own.st_ino));

  std::map<std::string, HostEntry> by_name;
  for (const HostEntry& e : f.entries) by_name[e.name] = e;
  // The map folds equal names into one, so equal sizes prove that no entry was reported twice.
  ASSERT_EQ(by_name.size(), f.entries.size());
  EXPECT_EQ(by_name.count("."), 0u);
  EXPECT_EQ(by_name.count(".."), 0u);
  const std::map<std::string, HostEntryKind> kinds = {
      {"file.txt", HOST_ENTRY_FILE}, {"sub", HOST_ENTRY_FOLDER},          {"link", HOST_ENTRY_LINK},
      {"dangling", HOST_ENTRY_LINK}, {"fifo", HOST_ENTRY_FIFO},           {"sock", HOST_ENTRY_SOCKET},
      {"victim", HOST_ENTRY_FILE},   {"new\nline \xFF", HOST_ENTRY_FILE},
  };
  // With eight names on both sides and each expected one found below, there is no room for an
  // unexpected entry.
  EXPECT_EQ(by_name.size(), kinds.size());
  for (const auto& [name, kind] : kinds) {
    // This has to stop the test before the lookup, since operator[] would insert an empty entry
    // for a missing name.
    ASSERT_EQ(by_name.count(name), 1u) << name;
    EXPECT_EQ(by_name[name].kind, kind) << name;
  }
  EXPECT_EQ(by_name["file.txt"].size, 5);
  EXPECT_EQ(by_name["file.txt"].mtime_seconds, 1600000000);
  EXPECT_EQ(by_name["file.txt"].mtime_nanoseconds, 123456789);

  // The same HostFolder read again holds that folder alone.
  const std::string other = dir.file("other");
  std::filesystem::create_directory(other);
  write_file_bytes(other + "/only", "");
  // f still holds the eight entries of the first read, so a read that appended would give nine.
  ASSERT_EQ(host_folder_read(other.c_str(), &f), 0);
  ASSERT_EQ(f.entries.size(), 1u);
  EXPECT_EQ(f.entries[0].name, "only");
}

TEST(HostFolder, ANameThatIsNoFolderIsRefusedAndALinkIsNotFollowed) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  write_file_bytes(dir.file("real/x"), "");
  std::filesystem::create_directory_symlink(dir.file("real"), dir.file("to-real"));
  write_file_bytes(dir.file("plain"), "");
  ASSERT_EQ(make_hostile(HOSTILE_FIFO, dir.file("fifo"), dir.file("victim")), "");
  struct Case {
    std::string path;
    int error;
  } cases[] = {{dir.file("to-real"), ENOTDIR},
               {dir.file("plain"), ENOTDIR},
               {dir.file("fifo"), ENOTDIR},
               {dir.file("none"), ENOENT}};
  for (const Case& c : cases) {
    HostFolder f;
    // Filled beforehand so that the empty list after the failure shows it was cleared, not merely
    // left untouched.
    f.entries.resize(3);
    // Cleared so that the error of the case before cannot pass for this one's.
    errno = 0;
    EXPECT_EQ(host_folder_read(c.path.c_str(), &f), -1) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
    EXPECT_TRUE(f.entries.empty());
  }
  // The real path of a folder named through a link is the folder's own.
  std::string full;
  // The link is resolved before "..", which leads to the parent of "real"; then "real/." comes
  // back to the folder itself. The expected side is canonical because the temporary directory's
  // own path may contain links.
  ASSERT_TRUE(host_real_path((dir.file("to-real") + "/../real/.").c_str(), &full));
  EXPECT_EQ(full, std::filesystem::canonical(dir.file("real")).string());
  EXPECT_FALSE(host_real_path(dir.file("none").c_str(), &full));
}

}  // namespace
