// Paths cut at their last slash: the directory, the directory to open, where
// the last part begins, and the last part, for names under the root, bare
// names, relative names and names that end in a slash.
#include "host/path_parts.h"

#include <gtest/gtest.h>

namespace {

TEST(PathParts, EachPathIsCutAtItsLastSlash) {
  const struct {
    const char* path;
    size_t base_at;
    const char* dir;
    const char* dir_of;
    const char* base;
  } cases[] = {
      {"/a/b/T.DBF", 5, "/a/b", "/a/b", "T.DBF"},
      {"/T.DBF", 1, "/", "/", "T.DBF"},
      {"T.DBF", 0, "", ".", "T.DBF"},
      {"./T.DBF", 2, ".", ".", "T.DBF"},
      {"a/T.DBF", 2, "a", "a", "T.DBF"},
      {"/a/b/", 5, "/a/b", "/a/b", "b"},
      {"/a//b", 4, "/a/", "/a/", "b"},
      {"/", 1, "/", "/", ""},
      {"", 0, "", ".", ""},
      // A Shift-JIS name: no second byte of a character is a slash.
      {"/\x83\x5C/\x95\x5C.DBF", 4, "/\x83\x5C", "/\x83\x5C", "\x95\x5C.DBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(host_path_base_at(c.path), c.base_at);
    EXPECT_EQ(host_path_dir(c.path), c.dir);
    EXPECT_EQ(host_dir_of(c.path), c.dir_of);
    EXPECT_EQ(host_path_base(c.path), c.base);
  }
}

}  // namespace
