// The walk of pelmo scan over a fake tree: what it takes (regular files, in
// name order, a folder's files before its folders), what it counts (links)
// and what it reports and leaves out (special files, vanished entries,
// unreadable folders, control characters, a folder met again), and what it
// marks as unknown so that nothing under it is called gone.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "pelmo/scan/scan_walk.h"

namespace {

// The fake tree: each folder's path and what a read of it gives.
struct FakeFolder {
  int error = 0;  // the read fails with it
  HostFolder folder;
};
std::map<std::string, FakeFolder>& tree() {
  static std::map<std::string, FakeFolder> t;
  return t;
}
std::vector<std::string>& reads() {
  static std::vector<std::string> r;
  return r;
}

int fake_read(const char* path, HostFolder* out) {
  reads().push_back(path);
  const auto it = tree().find(path);
  if (it == tree().end()) {
    errno = ENOENT;
    return -1;
  }
  if (it->second.error) {
    errno = it->second.error;
    return -1;
  }
  *out = it->second.folder;
  return 0;
}

HostEntry entry(const std::string& name, HostEntryKind kind, int64_t size = 0, int64_t mtime = 1000,
                uint64_t inode = 0) {
  HostEntry e;
  e.name = name;
  e.kind = kind;
  e.size = size;
  e.mtime_seconds = mtime;
  e.device = 1;
  e.inode = inode;
  return e;
}

// A folder of the fake tree with its own identity and entries.
void folder(const std::string& path, uint64_t inode, std::vector<HostEntry> entries) {
  FakeFolder& f = tree()[path];
  f.folder.device = 1;
  f.folder.inode = inode;
  f.folder.entries = std::move(entries);
}

class ScanWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree().clear();
    reads().clear();
  }
  ScanWalk walk(std::vector<std::string> roots, bool recursive, std::vector<ScanFileId> pass_by = {}) {
    ScanWalkAsk ask;
    ask.roots = std::move(roots);
    ask.recursive = recursive;
    ask.started_seconds = 5000;
    ask.pass_by = std::move(pass_by);
    ScanWalk w;
    scan_walk({fake_read}, ask, &w);
    return w;
  }
};

std::vector<std::string> paths_of(const ScanWalk& w) {
  std::vector<std::string> p;
  for (const ScanFile& f : w.files) p.push_back(f.path);
  return p;
}

std::string problems_of(const ScanWalk& w) {
  std::string s;
  for (const ScanReport& r : w.reports) s += scan_report_text(r) + "\n";
  return s;
}

TEST_F(ScanWalkTest, FilesInNameOrderFolderByFolderAndLinksCountedNotFollowed) {
  folder("/r", 1,
         {entry("z.txt", HOST_ENTRY_FILE, 3), entry("sub", HOST_ENTRY_FOLDER), entry("A.TXT", HOST_ENTRY_FILE, 1),
          entry("link", HOST_ENTRY_LINK), entry("a b", HOST_ENTRY_FOLDER), entry("b.txt", HOST_ENTRY_FILE, 2)});
  folder("/r/sub", 2, {entry("deep", HOST_ENTRY_FOLDER), entry("s.txt", HOST_ENTRY_FILE)});
  folder("/r/sub/deep", 3, {entry("d.txt", HOST_ENTRY_FILE), entry("to-dir", HOST_ENTRY_LINK)});
  folder("/r/a b", 4, {entry("x", HOST_ENTRY_FILE)});

  const ScanWalk all = walk({"/r"}, true);
  EXPECT_EQ(paths_of(all), (std::vector<std::string>{"/r/A.TXT", "/r/b.txt", "/r/z.txt", "/r/a b/x", "/r/sub/s.txt",
                                                     "/r/sub/deep/d.txt"}));
  EXPECT_EQ(all.links, 2);
  EXPECT_EQ(all.folders, 4);
  EXPECT_EQ(problems_of(all), "");
  EXPECT_EQ(all.files[0].name_at, 3u);
  EXPECT_EQ(all.files[2].size, 3);

  // Without recursive: the given folder's files alone, no folder below read.
  reads().clear();
  const ScanWalk top = walk({"/r"}, false);
  EXPECT_EQ(paths_of(top), (std::vector<std::string>{"/r/A.TXT", "/r/b.txt", "/r/z.txt"}));
  EXPECT_EQ(reads(), std::vector<std::string>{"/r"});
  EXPECT_EQ(top.links, 1);
}

TEST_F(ScanWalkTest, WhatIsNoRegularFileIsReportedAndLeftOut) {
  HostEntry unseen = entry("locked", HOST_ENTRY_UNSEEN);
  unseen.error = EACCES;
  folder("/r", 1,
         {entry("fifo", HOST_ENTRY_FIFO), entry("sock", HOST_ENTRY_SOCKET), entry("null", HOST_ENTRY_DEVICE),
          entry("went", HOST_ENTRY_GONE), unseen, entry("new\nline.txt", HOST_ENTRY_FILE),
          entry("esc\x1B]0;x", HOST_ENTRY_FOLDER), entry("ok.txt", HOST_ENTRY_FILE),
          entry("late.txt", HOST_ENTRY_FILE, 1, 5000), entry("closed", HOST_ENTRY_FOLDER),
          entry("bad\xFF.txt", HOST_ENTRY_FILE)});
  tree()["/r/closed"].error = EACCES;

  const ScanWalk w = walk({"/r"}, true);
  // A name that is no UTF-8 is taken (whether it fits FILENAME is the
  // comparison's matter); a file changed after the start is taken and told.
  EXPECT_EQ(paths_of(w), (std::vector<std::string>{"/r/bad\xFF.txt", "/r/late.txt", "/r/ok.txt"}));
  const std::string says = problems_of(w);
  for (const char* line : {
           "/r/closed: the folder cannot be read: Permission denied; nothing under it is called gone\n",
           "/r/esc\\x1B]0;x: a folder whose name holds a control character; skipped\n",
           "/r/fifo: a FIFO, not a regular file; skipped\n",
           "/r/late.txt: changed while the scan ran; taken as it was seen\n",
           "/r/locked: cannot be looked at: Permission denied; skipped\n",
           "/r/new\\nline.txt: a file whose name holds a control character; skipped\n",
           "/r/null: a device, not a regular file; skipped\n",
           "/r/sock: a socket, not a regular file; skipped\n",
           "/r/went: vanished while the folder was read; skipped\n",
       })
    EXPECT_NE(says.find(line), std::string::npos) << line << "\nin:\n" << says;
  EXPECT_EQ(w.reports.size(), 9u) << says;
  // Nothing is known of what the folder that could not be read holds, nor
  // of the entry that could not be looked at.
  EXPECT_EQ(w.unknown, (std::vector<std::string>{"/r/locked", "/r/closed"}));
}

TEST_F(ScanWalkTest, AFolderMetAgainIsReadOnceAndAnUnreadableRootIsUnknown) {
  // /r/loop is /r itself (a bind mount of the tree into itself), /r/zz
  // the same folder as /r/sub: the first in the walk's order is read.
  folder("/r", 1, {entry("sub", HOST_ENTRY_FOLDER), entry("loop", HOST_ENTRY_FOLDER), entry("zz", HOST_ENTRY_FOLDER)});
  folder("/r/sub", 2, {entry("f", HOST_ENTRY_FILE)});
  tree()["/r/loop"] = tree()["/r"];
  tree()["/r/zz"] = tree()["/r/sub"];
  tree()["/gone"].error = ENOENT;

  const ScanWalk w = walk({"/gone", "/r"}, true);
  EXPECT_EQ(paths_of(w), std::vector<std::string>{"/r/sub/f"});
  const std::string says = problems_of(w);
  EXPECT_NE(says.find("/r/zz: the same folder as /r/sub, read there; skipped"), std::string::npos) << says;
  EXPECT_NE(says.find("/r/loop: the same folder as /r, read there; skipped"), std::string::npos) << says;
  EXPECT_NE(says.find("/gone: the folder cannot be read: No such file or directory"), std::string::npos) << says;
  EXPECT_EQ(w.unknown, (std::vector<std::string>{"/gone", "/r/loop", "/r/zz"}));
}

TEST_F(ScanWalkTest, TheCataloguesOwnFilesArePassedBy) {
  folder("/r", 1,
         {entry("CAT.DBF", HOST_ENTRY_FILE, 742, 9000, 70), entry("CAT.DBT", HOST_ENTRY_FILE, 512, 9000, 71),
          entry("other.txt", HOST_ENTRY_FILE, 1, 1000, 72)});
  const ScanWalk w = walk({"/r"}, false, {{1, 70}, {1, 71}, {2, 72}});
  EXPECT_EQ(paths_of(w), std::vector<std::string>{"/r/other.txt"})
      << "the same inode on another device is another file";
  EXPECT_EQ(problems_of(w), "") << "not even changing while the scan ran";
}

TEST_F(ScanWalkTest, ADeepTreeIsWalkedWithoutAFolderHeldOpenPerLevel) {
  // 3,000 levels: the fake counts nothing open, but the walk must not
  // recurse (a stack of that depth) nor read a folder twice.
  std::string path = "/r";
  for (int depth = 0; depth < 3000; ++depth) {
    folder(path, static_cast<uint64_t>(depth + 1), {entry("d", HOST_ENTRY_FOLDER), entry("f", HOST_ENTRY_FILE)});
    path += "/d";
  }
  folder(path, 99999, {});
  const ScanWalk w = walk({"/r"}, true);
  EXPECT_EQ(w.files.size(), 3000u);
  EXPECT_EQ(reads().size(), 3001u);
  EXPECT_EQ(w.files.back().path, path.substr(0, path.size() - 2) + "/f");
}

TEST(ScanShown, ControlCharactersAndBytesThatAreNoUtf8AreShownAsEscapes) {
  EXPECT_EQ(scan_shown("a\tb\nc\rd\x1B"
                       "e\x7F"),
            "a\\tb\\nc\\rd\\x1Be\\x7F");
  EXPECT_EQ(scan_shown("\xFF\xE3\x81\x82\\"), "\\xFF\xE3\x81\x82\\\\");
  EXPECT_EQ(scan_shown("/plain/path name.txt"), "/plain/path name.txt");
  // A C1 control (U+009B, CSI) as its two bytes; U+00A0 and later stand.
  EXPECT_EQ(scan_shown("a\xC2\x9B"
                       "2J\xC2\x85\xC2\xA0"),
            "a\\xC2\\x9B2J\\xC2\\x85\xC2\xA0");
}

}  // namespace
