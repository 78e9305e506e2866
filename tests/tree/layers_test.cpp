// The layers of the sources, checked from the text of the tree: which folders
// each folder's #include lines reach, and whether the libraries CMake links
// for a folder are the ones its sources use.  Every target sees the whole
// tree on its include path, so only this check keeps a layer from reaching
// up into one above it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A folder of sources, the folders its sources may include (itself aside),
// and the CMake targets built from it.
struct Layer {
  const char* folder;
  std::vector<std::string> may_include;
  std::vector<std::string> targets;
};

// The host is the bottom; the table engine stands on it; the screen layer
// stands on the host alone; the job work on the engine; the maintenance
// screens on the jobs and the screen layer; the converter, pelmo and the
// sample generator on the engine (pelmo also on the job work), never on a
// screen.
const std::vector<Layer>& layers() {
  static const std::vector<Layer> table = {
      {"host", {}, {"pelmo_host"}},
      {"db", {"host"}, {"pelmo_db"}},
      {"console", {"host"}, {"pelmo_console"}},
      {"jobs", {"db", "host"}, {"pelmo_jobs"}},
      {"maint", {"jobs", "console", "db", "host"}, {"pelmo_maint", "Pelmaint"}},
      {"convert", {"db", "host"}, {"pelmo_convert", "PELMOTXT"}},
      {"pelmo", {"jobs", "db", "host"}, {"pelmo_tool", "pelmo"}},
      {"tools", {"db", "host"}, {"pelmo_sample", "pelmo-sample"}},
  };
  return table;
}

const Layer* layer_of_folder(const std::string& folder) {
  for (const Layer& l : layers())
    if (folder == l.folder) return &l;
  return nullptr;
}

const Layer* layer_of_target(const std::string& target) {
  for (const Layer& l : layers())
    if (std::find(l.targets.begin(), l.targets.end(), target) != l.targets.end()) return &l;
  return nullptr;
}

std::string read_text(const fs::path& path) { return read_file_bytes(path.string()); }

// One #include "folder/..." line of a source.
struct Include {
  std::string file;    // the source, relative to the root
  std::string folder;  // the folder the included name starts with
  std::string line;
};

// The quoted includes of every .cpp and .h of the layers' folders under root.
// A name without a folder is one of the source's own folder.
std::vector<Include> includes_under(const fs::path& root) {
  static const std::regex include_line(R"re(^[ \t]*#[ \t]*include[ \t]*"([^"]+)")re");
  std::vector<Include> out;
  for (const Layer& l : layers()) {
    const fs::path dir = root / l.folder;
    if (!fs::is_directory(dir)) continue;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const std::string text = read_text(file);
      size_t start = 0;
      while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        std::smatch m;
        if (std::regex_search(line, m, include_line)) {
          const std::string name = m[1];
          const size_t slash = name.find('/');
          out.push_back({std::string(l.folder) + "/" + file.filename().string(),
                         slash == std::string::npos ? l.folder : name.substr(0, slash), line});
        }
        start = end + 1;
      }
    }
  }
  return out;
}

// Every include that reaches a folder its layer may not include, one line
// each: "db/x.cpp: #include "console/screen.h" (db/ may include host/)".
std::vector<std::string> include_violations(const fs::path& root) {
  std::vector<std::string> out;
  for (const Include& inc : includes_under(root)) {
    const std::string own = inc.file.substr(0, inc.file.find('/'));
    const Layer* l = layer_of_folder(own);
    if (inc.folder == own || !layer_of_folder(inc.folder)) continue;  // own folder, or outside the layers
    if (std::find(l->may_include.begin(), l->may_include.end(), inc.folder) != l->may_include.end()) continue;
    std::string allowed;
    for (const std::string& f : l->may_include) allowed += (allowed.empty() ? "" : ", ") + f + "/";
    out.push_back(inc.file + ": " + inc.line + " (" + own + "/ may include " + (allowed.empty() ? "no other folder" : allowed) +
                  ")");
  }
  return out;
}

// target -> the targets it links, from the target_link_libraries lines of
// a CMakeLists.txt (link items that are no target of a layer are left out).
std::map<std::string, std::vector<std::string>> link_lines(const std::string& cmake) {
  static const std::regex link(R"(target_link_libraries\(\s*([^\s)]+)\s+(?:PUBLIC|PRIVATE|INTERFACE)\s+([^)]*)\))");
  std::map<std::string, std::vector<std::string>> out;
  for (auto it = std::sregex_iterator(cmake.begin(), cmake.end(), link); it != std::sregex_iterator(); ++it) {
    const std::string target = (*it)[1];
    const std::string items = (*it)[2];
    static const std::regex word(R"([^\s]+)");
    for (auto w = std::sregex_iterator(items.begin(), items.end(), word); w != std::sregex_iterator(); ++w) {
      if (layer_of_target(w->str())) out[target].push_back(w->str());
    }
  }
  return out;
}

// Link lines that disagree with the includes, one line each: a folder's
// target linking a library whose folder none of its sources include, or a
// folder whose sources include one that its targets do not reach through
// the link lines.
std::vector<std::string> link_violations(const fs::path& root) {
  const auto links = link_lines(read_text(root / "CMakeLists.txt"));
  std::map<std::string, std::set<std::string>> included;  // folder -> other folders included
  for (const Include& inc : includes_under(root)) {
    const std::string own = inc.file.substr(0, inc.file.find('/'));
    if (inc.folder != own && layer_of_folder(inc.folder)) included[own].insert(inc.folder);
  }
  std::vector<std::string> out;
  for (const Layer& l : layers()) {
    // The folders reached from this folder's targets, following the links.
    std::set<std::string> reached;
    std::vector<std::string> todo(l.targets.begin(), l.targets.end());
    std::set<std::string> seen;
    while (!todo.empty()) {
      const std::string t = todo.back();
      todo.pop_back();
      if (!seen.insert(t).second) continue;
      auto it = links.find(t);
      if (it == links.end()) continue;
      for (const std::string& lib : it->second) {
        reached.insert(layer_of_target(lib)->folder);
        todo.push_back(lib);
      }
    }
    for (const std::string& t : l.targets) {
      auto it = links.find(t);
      if (it == links.end()) continue;
      for (const std::string& lib : it->second) {
        const std::string folder = layer_of_target(lib)->folder;
        if (folder != l.folder && !included[l.folder].count(folder))
          out.push_back(t + " links " + lib + ", but no source in " + l.folder + "/ includes " + folder + "/");
      }
    }
    for (const std::string& folder : included[l.folder]) {
      if (!reached.count(folder))
        out.push_back(std::string(l.folder) + "/ includes " + folder + "/, but its targets do not link its library");
    }
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& line : lines) s += line + "\n";
  return s;
}

TEST(Layers, NoSourceIncludesALayerAboveItsOwn) {
  const fs::path root = PELMO_SOURCE_DIR;
  ASSERT_GT(includes_under(root).size(), 100u) << "the sources were not found under " << root;
  EXPECT_EQ(joined(include_violations(root)), "");
}

TEST(Layers, TheLinkLinesAreTheLayersTheSourcesInclude) {
  const fs::path root = PELMO_SOURCE_DIR;
  ASSERT_FALSE(link_lines(read_text(root / "CMakeLists.txt")).empty());
  EXPECT_EQ(joined(link_violations(root)), "");
}

// A small tree with one include per row: the checker must name exactly the
// ones that reach up, so that a clean result on the real tree means something.
TEST(Layers, APlantedIncludeIsReportedWithItsFileAndLine) {
  struct Case {
    const char* file;
    const char* include;
    bool reported;
  } cases[] = {
      {"db/a.cpp", "console/screen.h", true},   {"db/a.cpp", "maint/frame.h", true},
      {"db/a.cpp", "jobs/copy.h", true},        {"db/a.cpp", "host/file.h", false},
      {"console/a.cpp", "maint/frame.h", true}, {"console/a.cpp", "convert/convert.h", true},
      {"convert/a.cpp", "maint/frame.h", true}, {"maint/a.cpp", "convert/convert.h", true},
      {"host/a.cpp", "db/table.h", true},       {"host/a.cpp", "console/screen.h", true},
      {"jobs/a.cpp", "console/keys.h", true},   {"jobs/a.cpp", "pelmo/check.h", true},
      {"pelmo/a.cpp", "maint/frame.h", true},   {"pelmo/a.cpp", "console/sjis.h", true},
      {"pelmo/a.cpp", "convert/convert.h", true}, {"pelmo/a.cpp", "jobs/copy.h", false},
      {"maint/a.cpp", "jobs/copy.h", false},    {"maint/a.cpp", "own.h", false},
      {"tools/a.cpp", "console/sjis.h", true},  {"db/a.cpp", "support/lcg.h", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path file = fs::path(dir.path) / c.file;
    fs::create_directories(file.parent_path());
    const std::string line = std::string("  #  include \"") + c.include + "\"";
    write_file_bytes(file.string(), "// a source\n#include <cstdio>\n" + line + "\nint x;\n");
    const std::vector<std::string> found = include_violations(dir.path);
    SCOPED_TRACE(std::string(c.file) + " including " + c.include);
    if (c.reported) {
      ASSERT_EQ(found.size(), 1u) << joined(found);
      EXPECT_EQ(found[0].rfind(std::string(c.file) + ": " + line + " (", 0), 0u) << found[0];
    } else {
      EXPECT_EQ(joined(found), "");
    }
  }
}

TEST(Layers, LinkLinesThatDisagreeWithTheIncludesAreReported) {
  struct Case {
    const char* what;
    const char* cmake;
    const char* expected;
  } cases[] = {
      {"agreeing",
       "target_link_libraries(pelmo_db PUBLIC pelmo_host)\n"
       "target_link_libraries(pelmo_convert PUBLIC pelmo_db)\n"
       "target_link_libraries(PELMOTXT PRIVATE pelmo_convert)\n",
       ""},
      {"a library nothing includes",
       "target_link_libraries(pelmo_db PUBLIC pelmo_host)\n"
       "target_link_libraries(pelmo_convert PUBLIC pelmo_db pelmo_console)\n",
       "pelmo_convert links pelmo_console, but no source in convert/ includes console/\n"},
      {"an included folder not linked",
       "target_link_libraries(pelmo_db PUBLIC pelmo_host)\n"
       "target_link_libraries(pelmo_convert PUBLIC\n    pelmo_host)\n",
       "convert/ includes db/, but its targets do not link its library\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path root = dir.path;
    for (const char* f : {"host", "db", "convert"}) fs::create_directories(root / f);
    write_file_bytes((root / "db/t.cpp").string(), "#include \"host/file.h\"\n");
    write_file_bytes((root / "convert/c.cpp").string(), "#include \"db/table.h\"\n#include \"host/file.h\"\n");
    write_file_bytes((root / "CMakeLists.txt").string(), c.cmake);
    EXPECT_EQ(joined(link_violations(root)), c.expected);
  }
}

}  // namespace
