// The layers of the sources, checked from the text of the tree: which folders
// each folder's #include lines reach, and whether the libraries CMake links
// for a folder are the ones its sources use; the same for the tests, whose
// program of each folder links the libraries of the layer it tests alone.
// Every target sees the whole tree on its include path, so only this check
// keeps a layer, or its tests, from reaching up into one above it.  Last, the
// built libraries and programs are read with nm: the terminal's code is in
// none of those that show no full screen.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// The host is the bottom; the table engine stands on it; the terminal stands
// on the host alone, and Pelmaint's screen model (console/) on the terminal;
// the job work on the engine; the maintenance screens on the jobs and the
// screen layers; the converter, pelmo and the sample generator on the engine
// (pelmo also on the job work), never on a screen.  Of pelmo, one room may
// stand on the terminal, its full-screen browser (pelmo/browse, see the
// rooms below), and none on Pelmaint's screen model.
const std::vector<Layer>& layers() {
  static const std::vector<Layer> table = {
      {"host", {}, {"pelmo_host"}},
      {"db", {"host"}, {"pelmo_db"}},
      {"term", {"host"}, {"pelmo_term"}},
      {"console", {"term", "host"}, {"pelmo_console"}},
      {"jobs", {"db", "host"}, {"pelmo_jobs"}},
      {"maint", {"jobs", "console", "term", "db", "host"}, {"pelmo_maint", "Pelmaint"}},
      {"convert", {"db", "host"}, {"pelmo_convert", "PELMOTXT"}},
      {"pelmo", {"jobs", "term", "db", "host"}, {"pelmo_tool", "pelmo"}},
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

// The .cpp and .h files of dir and its subfolders, sorted; none when dir is
// no folder.
std::vector<fs::path> sources_in(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The folders as they are named in a report: "db/, host/".
std::string folder_list(const std::vector<std::string>& folders) {
  std::string out;
  for (const std::string& f : folders) out += (out.empty() ? "" : ", ") + f + "/";
  return out;
}

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The quoted includes of one file, each with its line.
std::vector<std::pair<std::string, std::string>> quoted_includes(const fs::path& file) {
  static const std::regex include_line(R"re(^[ \t]*#[ \t]*include[ \t]*"([^"]+)")re");
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& line : lines_of(read_text(file))) {
    std::smatch m;
    if (std::regex_search(line, m, include_line)) out.emplace_back(m[1], line);
  }
  return out;
}

// The quoted includes of every .cpp and .h of the layers' folders under root.
// A name without a folder is one of the source's own folder.
std::vector<Include> includes_under(const fs::path& root) {
  std::vector<Include> out;
  for (const Layer& l : layers()) {
    for (const fs::path& file : sources_in(root / l.folder)) {
      for (const auto& [name, line] : quoted_includes(file)) {
        const size_t slash = name.find('/');
        out.push_back({fs::relative(file, root).generic_string(),
                       slash == std::string::npos ? l.folder : name.substr(0, slash), line});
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
    const std::string allowed = folder_list(l->may_include);
    out.push_back(inc.file + ": " + inc.line + " (" + own + "/ may include " +
                  (allowed.empty() ? "no other folder" : allowed) + ")");
  }
  return out;
}

// A room of pelmo/ (pelmo/<name>/, or a sub-room pelmo/<name>/<part>/), by
// what a user does, and what its sources may include besides their own
// room: other rooms (as "pelmo/cli", "pelmo/browse/view") and the layers
// below pelmo.  A room's sources are the files of its own folder; each
// sub-room is a room of its own.  Why rooms: a newcomer finds a command by
// what it does, and a room that reaches into another's work shows up here.
struct Room {
  const char* name;
  std::vector<std::string> may_include;
};

// cli/ is the entry, the command table, the option handling and the
// output; record/ the file record as pelmo reads and writes it; the rooms of
// the commands stand on those two, the import also on the job commands'
// opening of a database (for --replace and --new) and on the edit room's
// writing in place (for --update), the scan on the record edits (a scan's
// new records are made as pelmo add makes them), the repair on the check
// and on the job commands' names and refusals.  browse/, the full-screen
// browser, is the one room that may stand on the terminal (term/); like all
// of pelmo it has no use for Pelmaint's screen model (console/).  Its front
// (the command, the key loop and what each key does) stands on its
// sub-rooms: data/ (the database as read, the changes, the save), view/
// (the records shown: rows, columns, sort, search, filter, counts, the work
// in slices), text/ (text in terminal columns: glyphs and widths, the memo
// text wrapped, the edit line, counts as shown), keys/ (the one table of
// keys), state/ (the browser's whole state as plain data) and draw/ (the
// screen drawn from the state into a cell grid).  None of them reaches the
// front, so the drawing shows the state without the key handling.  Only
// text/, keys/ and draw/ touch the terminal layer, for its glyph rules, its
// key codes and its cell grid; the view knows nothing of the drawing or of
// the terminal.
const std::vector<Room>& pelmo_rooms() {
  static const std::vector<Room> table = {
      {"cli", {"jobs", "host"}},
      {"record", {"pelmo/cli", "db", "host"}},
      {"read", {"pelmo/cli", "pelmo/record", "db", "host"}},
      {"edit", {"pelmo/cli", "pelmo/record", "db", "host"}},
      {"jobs", {"pelmo/cli", "pelmo/record", "jobs", "db", "host"}},
      {"import", {"pelmo/cli", "pelmo/record", "pelmo/edit", "pelmo/jobs", "jobs", "db", "host"}},
      {"browse",
       {"pelmo/browse/data", "pelmo/browse/view", "pelmo/browse/text", "pelmo/browse/keys", "pelmo/browse/state",
        "pelmo/browse/draw", "pelmo/cli", "pelmo/record", "term", "host"}},
      // The save goes through the record edits of set, mark and memo (edit/).
      {"browse/data", {"pelmo/cli", "pelmo/record", "pelmo/edit", "db", "host"}},
      // Words are looked for with the search's matcher (read/); a column's
      // width is its heading's in terminal columns (text/).
      {"browse/view", {"pelmo/browse/data", "pelmo/browse/text", "pelmo/read", "db", "host"}},
      {"browse/text", {"term", "host"}},
      // A key as the terminal layer decodes it becomes one of the table's.
      {"browse/keys", {"term", "host"}},
      // The state holds the database, the view, the changes, the line typed
      // and the screen of the moment (a screen of the key table).
      {"browse/state", {"pelmo/browse/data", "pelmo/browse/view", "pelmo/browse/text", "pelmo/browse/keys"}},
      // The drawing shows the state, and the key table's help and hints.
      {"browse/draw",
       {"pelmo/browse/state", "pelmo/browse/keys", "pelmo/browse/view", "pelmo/browse/text", "term", "host"}},
      {"scan", {"pelmo/cli", "pelmo/record", "pelmo/edit", "db", "host"}},
      {"repair", {"pelmo/cli", "pelmo/record", "pelmo/read", "pelmo/jobs", "jobs", "db", "host"}},
  };
  return table;
}

const Room* pelmo_room(const std::string& name) {
  for (const Room& r : pelmo_rooms())
    if (name == r.name) return &r;
  return nullptr;
}

// What an include names for the room check: the folder of a pelmo header
// ("pelmo/<room>", "pelmo/<room>/<part>"), else its first folder.
std::string room_target(const std::string& name) {
  const size_t slash = name.find('/');
  if (slash == std::string::npos) return "";
  if (name.compare(0, slash, "pelmo") != 0) return name.substr(0, slash);
  return name.substr(0, name.rfind('/'));
}

// Every source of pelmo/ that stands in no room, and every include that
// reaches a room or a layer its room may not include, one line each:
// "pelmo/read/a.cpp: #include "pelmo/edit/x.h" (pelmo/read/ may include
// pelmo/cli/, ...)".
std::vector<std::string> room_violations(const fs::path& root) {
  std::vector<std::string> out;
  for (const fs::path& file : sources_in(root / "pelmo")) {
    const fs::path rel = fs::relative(file, root / "pelmo");
    const std::string shown = "pelmo/" + rel.generic_string();
    const Room* room = pelmo_room(rel.parent_path().generic_string());
    if (!room) {
      out.push_back(shown + ": stands in no room of pelmo/");
      continue;
    }
    const std::string own = std::string("pelmo/") + room->name;
    for (const auto& [name, line] : quoted_includes(file)) {
      const std::string target = room_target(name);
      if (target.empty() || target == own ||
          (target != "pelmo" && target.rfind("pelmo/", 0) != 0 && !layer_of_folder(target)))
        continue;  // own folder, or outside the layers
      if (std::find(room->may_include.begin(), room->may_include.end(), target) != room->may_include.end()) continue;
      out.push_back(shown + ": " + line + " (" + own + "/ may include " + folder_list(room->may_include) + ")");
    }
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

// A folder of tests under tests/ and the folders of the sources its tests may
// include: the layer it tests and what that layer may include.  The shared
// test support (tests/support) is open to every folder; what its headers
// include counts for the test that includes them.  The sample builder
// (tools/) stands on the engine alone, and the tests of the layers above the
// engine build their databases with it; the engine's own tests do not.
struct TestFolder {
  const char* folder;
  std::vector<std::string> may_include;
};

const std::vector<TestFolder>& test_folders() {
  static const std::vector<TestFolder> table = {
      {"host", {"host"}},
      {"db", {"db", "host"}},
      {"term", {"term", "host"}},
      {"console", {"console", "term", "host"}},
      {"tools", {"tools", "db", "host"}},
      {"jobs", {"jobs", "tools", "db", "host"}},
      {"convert", {"convert", "db", "host"}},
      {"maint", {"maint", "jobs", "console", "term", "tools", "db", "host"}},
      // pelmo's tests; those of the browser draw on the terminal layer's cell grid.
      {"pelmo", {"pelmo", "jobs", "term", "tools", "db", "host"}},
      // The table layout's and the export's cuts held against the screen
      // layer's Shift-JIS operations.
      {"agreement", {"db", "convert", "console", "host"}},
      // Faults, kills and races of the built programs and of every job.
      {"reliability", {"maint", "convert", "pelmo", "jobs", "console", "term", "tools", "db", "host"}},
  };
  return table;
}

// The folders of tests/ that test no one layer: the shared support, the
// fuzz targets (each over whatever it feeds), the small programs the tests
// run, the scripts and data of the end-to-end runs, and this check.
const std::set<std::string>& whole_tree_test_folders() {
  static const std::set<std::string> folders = {"support", "fuzz", "programs", "e2e", "foreign", "tree"};
  return folders;
}

const TestFolder* test_folder(const std::string& folder) {
  for (const TestFolder& t : test_folders())
    if (folder == t.folder) return &t;
  return nullptr;
}

// The folders of the layers that file reaches through the headers of the
// tests it includes (support/x.h, a header beside it, a fixture of another
// test folder such as db/table_fixture.h), and the test headers it went
// through on the way (into `via`, folder -> the first header that led there).
void layers_reached(const fs::path& tests_root, const fs::path& file, std::set<fs::path>& seen, const std::string& via,
                    std::map<std::string, std::string>& reached) {
  if (!seen.insert(file).second) return;
  for (const auto& [name, line] : quoted_includes(file)) {
    (void)line;
    const bool bare = name.find('/') == std::string::npos;
    const fs::path header = bare ? file.parent_path() / name : tests_root / name;
    if (fs::is_regular_file(header)) {
      const std::string shown = fs::relative(header, tests_root.parent_path()).string();
      layers_reached(tests_root, header, seen, via.empty() ? shown : via, reached);
      continue;
    }
    const std::string folder = name.substr(0, name.find('/'));
    if (!bare && layer_of_folder(folder) && !reached.count(folder)) reached[folder] = via;
  }
}

// Every include of a test that reaches, directly or through a test header, a
// folder its test folder may not include, one line each:
// "tests/db/a.cpp: #include "support/keys.h" (reaches console/ through
// tests/support/keys.h; tests/db/ may include db/, host/)".
std::vector<std::string> test_include_violations(const fs::path& root) {
  const fs::path tests_root = root / "tests";
  std::vector<std::string> out;
  for (const TestFolder& t : test_folders()) {
    for (const fs::path& file : sources_in(tests_root / t.folder)) {
      const std::string shown = fs::relative(file, root).generic_string();
      for (const auto& [name, line] : quoted_includes(file)) {
        // One include at a time, so that the report names the line of the
        // test that leads up.
        std::set<fs::path> seen = {file};
        std::map<std::string, std::string> reached;
        const bool bare = name.find('/') == std::string::npos;
        const fs::path header = bare ? file.parent_path() / name : tests_root / name;
        if (fs::is_regular_file(header)) {
          layers_reached(tests_root, header, seen, fs::relative(header, root).string(), reached);
        } else if (!bare && layer_of_folder(name.substr(0, name.find('/')))) {
          reached[name.substr(0, name.find('/'))] = "";
        }
        for (const auto& [folder, via] : reached) {
          if (std::find(t.may_include.begin(), t.may_include.end(), folder) != t.may_include.end()) continue;
          out.push_back(shown + ": " + line + " (reaches " + folder + "/" + (via.empty() ? "" : " through " + via) +
                        "; tests/" + t.folder + "/ may include " + folder_list(t.may_include) + ")");
        }
      }
    }
  }
  return out;
}

// The libraries each folder's test program links, from the
// pelmo_test_program(<folder> <libraries>...) lines of tests/CMakeLists.txt.
std::map<std::string, std::vector<std::string>> test_programs(const std::string& cmake) {
  static const std::regex program(R"(\n\s*pelmo_test_program\(\s*([^\s)]+)([^)]*)\))");
  static const std::regex word(R"([^\s]+)");
  std::map<std::string, std::vector<std::string>> out;
  const std::string text = "\n" + cmake;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), program); it != std::sregex_iterator(); ++it) {
    const std::string items = (*it)[2];
    std::vector<std::string>& libs = out[(*it)[1]];
    for (auto w = std::sregex_iterator(items.begin(), items.end(), word); w != std::sregex_iterator(); ++w)
      libs.push_back(w->str());
  }
  return out;
}

// The folders of the sources a library of the project brings into a test
// program: a layer's own, or for the two test support libraries the layers
// they stand on.
std::vector<std::string> folders_of_library(const std::string& lib) {
  if (lib == "pelmo_test_support") return {"host"};
  if (lib == "pelmo_test_screen") return {"console", "term", "host"};
  if (const Layer* l = layer_of_target(lib)) return {l->folder};
  return {};
}

// Test programs that link a library of a layer their folder may not include,
// or that stand for a folder with no row in test_folders(), one line each.
std::vector<std::string> test_link_violations(const std::string& cmake) {
  std::vector<std::string> out;
  for (const auto& [folder, libs] : test_programs(cmake)) {
    const TestFolder* t = test_folder(folder);
    if (!t) {
      out.push_back("tests/" + folder + "/ has a test program but no row in the table of test folders");
      continue;
    }
    for (const std::string& lib : libs) {
      for (const std::string& reached : folders_of_library(lib)) {
        if (std::find(t->may_include.begin(), t->may_include.end(), reached) == t->may_include.end())
          out.push_back(folder + "_tests links " + lib + " (" + reached + "/), which tests/" + folder +
                        "/ may not include");
      }
    }
  }
  return out;
}

// One symbol of a built library or program as nm lists it: the member of
// the library it is in ("check.cpp.o"; "" in a program), its name and its
// type letter.
struct Symbol {
  std::string member, name;
  char type;
};

// The symbols of a built file, from nm's portable output ("name type value
// size" a line, "lib.a[member]:" before each member): those it defines, or
// (undefined) those it refers to and does not define.  None when nm cannot
// read the file.
std::vector<Symbol> nm_symbols(const std::string& file, bool undefined) {
  const std::string command =
      std::string("nm -P ") + (undefined ? "-u" : "--defined-only") + " '" + file + "' 2>/dev/null";
  std::vector<Symbol> out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::string text;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  pclose(p);
  static const std::regex member_line(R"(^.*\[([^\]]+)\]:$)");
  static const std::regex symbol_line(R"(^(\S+) ([A-Za-z])( .*)?$)");
  std::string member;
  for (const std::string& line : lines_of(text)) {
    std::smatch m;
    if (std::regex_match(line, m, member_line)) {
      member = m[1];
    } else if (std::regex_match(line, m, symbol_line)) {
      out.push_back({member, m[1], m[2].str()[0]});
    }
  }
  return out;
}

// A symbol as its source names it.
std::string demangled(const std::string& name) {
  int status = 0;
  char* d = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  std::string out = status == 0 && d ? d : name;
  std::free(d);
  return out;
}

// The terminal's own code: what libpelmo_term.a defines for others to call
// (text, data and read-only data; the weak copies of inline functions that
// any object may carry are no one layer's).
std::set<std::string> terminal_symbols(const fs::path& build) {
  std::set<std::string> out;
  for (const Symbol& s : nm_symbols((build / "libpelmo_term.a").string(), false))
    if (s.type == 'T' || s.type == 'D' || s.type == 'B' || s.type == 'R') out.insert(s.name);
  return out;
}

// Which code of a layer may refer to the terminal's: all of a layer whose row
// lists term/ (and the terminal's own), none of the others; of pelmo, whose
// rooms decide, the members built from the sources of the rooms that list it
// (a name that a room without it shares is left out: which is which cannot
// be told from the library).
struct TerminalUse {
  bool whole = false;
  std::set<std::string> members;  // "view.cpp.o"
};

TerminalUse terminal_use(const fs::path& root, const Layer& l) {
  TerminalUse use;
  const bool listed = std::find(l.may_include.begin(), l.may_include.end(), "term") != l.may_include.end();
  if (std::string(l.folder) != "pelmo") {
    use.whole = std::string(l.folder) == "term" || listed;
    return use;
  }
  std::set<std::string> elsewhere;
  for (const Room& r : pelmo_rooms()) {
    const bool room_may = std::find(r.may_include.begin(), r.may_include.end(), "term") != r.may_include.end();
    for (const fs::path& file : sources_in(root / "pelmo" / r.name)) {
      // Why its own folder alone: a sub-room is a row of its own.
      if (file.extension() != ".cpp" || file.parent_path() != root / "pelmo" / r.name) continue;
      (room_may ? use.members : elsewhere).insert(file.filename().string() + ".o");
    }
  }
  for (const std::string& m : elsewhere) use.members.erase(m);
  return use;
}

// What the built tree under build holds of the terminal's code where it may
// not, one line each: a member of a layer's library that refers to it while
// its layer (or room) may not include term/, or a program of a layer none of
// whose code may, that holds it all the same.  Programs in not_built are
// passed over.
std::vector<std::string> terminal_code_violations(const fs::path& root, const fs::path& build,
                                                  const std::set<std::string>& terminal,
                                                  const std::set<std::string>& not_built) {
  std::vector<std::string> out;
  for (const Layer& l : layers()) {
    const TerminalUse use = terminal_use(root, l);
    if (use.whole) continue;
    for (const std::string& t : l.targets) {
      const fs::path lib = build / ("lib" + t + ".a");
      if (fs::is_regular_file(lib)) {
        for (const Symbol& s : nm_symbols(lib.string(), true))
          if (terminal.count(s.name) && !use.members.count(s.member))
            out.push_back(lib.filename().string() + "[" + s.member + "] refers to " + demangled(s.name));
        continue;
      }
      if (not_built.count(t) || !use.members.empty()) continue;
      const fs::path program = build / "bin" / t;
      const std::vector<Symbol> defined = nm_symbols(program.string(), false);
      if (defined.empty()) out.push_back(t + ": nm read no symbols from " + program.string());
      for (const Symbol& s : defined)
        if (terminal.count(s.name)) out.push_back(t + " holds " + demangled(s.name));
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

TEST(Layers, EachSourceOfPelmoStandsInARoomAndIncludesOnlyWhatItMay) {
  const fs::path root = PELMO_SOURCE_DIR;
  ASSERT_GT(sources_in(root / "pelmo").size(), 20u) << "pelmo's sources were not found under " << root;
  EXPECT_EQ(joined(room_violations(root)), "");
}

// One include per row in a small tree of pelmo's rooms: the checker names
// exactly the ones that reach a room or a layer the room may not include.
TEST(Layers, APlantedIncludeAcrossRoomsIsReported) {
  struct Case {
    const char* file;
    const char* include;
    const char* reported;  // the start of the line reported, or nullptr when none is
  } cases[] = {
      {"pelmo/read/a.cpp", "pelmo/edit/record_edit.h", "pelmo/read/a.cpp: "},
      {"pelmo/cli/a.cpp", "pelmo/read/check.h", "pelmo/cli/a.cpp: "},
      {"pelmo/edit/a.cpp", "pelmo/jobs/job_common.h", "pelmo/edit/a.cpp: "},
      {"pelmo/read/a.cpp", "jobs/copy.h", "pelmo/read/a.cpp: "},
      {"pelmo/import/a.cpp", "pelmo/jobs/job_common.h", nullptr},
      {"pelmo/read/a.cpp", "pelmo/record/field_name.h", nullptr},
      {"pelmo/read/a.cpp", "pelmo/read/check.h", nullptr},
      {"pelmo/read/a.cpp", "db/table.h", nullptr},
      {"pelmo/a.cpp", "db/table.h", "pelmo/a.cpp: stands in no room"},
      {"pelmo/attic/a.cpp", "db/table.h", "pelmo/attic/a.cpp: stands in no room"},
      // The terminal is the browser's alone, and Pelmaint's screen model no
      // room's.
      {"pelmo/browse/a.cpp", "term/terminal.h", nullptr},
      {"pelmo/browse/a.cpp", "pelmo/record/field_name.h", nullptr},
      {"pelmo/browse/a.cpp", "console/screen.h", "pelmo/browse/a.cpp: "},
      {"pelmo/browse/a.cpp", "pelmo/import/import.h", "pelmo/browse/a.cpp: "},
      {"pelmo/read/a.cpp", "term/terminal.h", "pelmo/read/a.cpp: "},
      {"pelmo/cli/a.cpp", "term/terminal.h", "pelmo/cli/a.cpp: "},
      {"pelmo/import/a.cpp", "term/key_decode.h", "pelmo/import/a.cpp: "},
      // The browser's sub-rooms: the view reaches neither the drawing nor
      // the terminal nor the state, the drawing neither the save nor the
      // front (its steps, its actions, its run), no sub-room the front, and
      // a folder of the browser that is no sub-room stands in no room.
      {"pelmo/browse/view/a.cpp", "pelmo/browse/data/source.h", nullptr},
      {"pelmo/browse/view/a.cpp", "pelmo/browse/view/query.h", nullptr},
      {"pelmo/browse/view/a.cpp", "pelmo/browse/draw/draw.h", "pelmo/browse/view/a.cpp: "},
      {"pelmo/browse/view/a.cpp", "term/grid.h", "pelmo/browse/view/a.cpp: "},
      {"pelmo/browse/view/a.cpp", "pelmo/browse/state/state.h", "pelmo/browse/view/a.cpp: "},
      {"pelmo/browse/data/a.cpp", "pelmo/edit/record_edit.h", nullptr},
      {"pelmo/browse/data/a.cpp", "pelmo/browse/view/query.h", "pelmo/browse/data/a.cpp: "},
      {"pelmo/browse/text/a.cpp", "term/glyphs.h", nullptr},
      {"pelmo/browse/text/a.cpp", "pelmo/browse/data/source.h", "pelmo/browse/text/a.cpp: "},
      {"pelmo/browse/draw/a.cpp", "pelmo/browse/state/state.h", nullptr},
      {"pelmo/browse/draw/a.cpp", "pelmo/browse/keys/keys.h", nullptr},
      {"pelmo/browse/draw/a.cpp", "pelmo/browse/browse.h", "pelmo/browse/draw/a.cpp: "},
      {"pelmo/browse/draw/a.cpp", "pelmo/browse/actions.h", "pelmo/browse/draw/a.cpp: "},
      {"pelmo/browse/draw/a.cpp", "pelmo/browse/browse_run.h", "pelmo/browse/draw/a.cpp: "},
      {"pelmo/browse/state/a.cpp", "pelmo/browse/view/work.h", nullptr},
      {"pelmo/browse/state/a.cpp", "pelmo/browse/browse.h", "pelmo/browse/state/a.cpp: "},
      {"pelmo/browse/state/a.cpp", "pelmo/browse/draw/draw.h", "pelmo/browse/state/a.cpp: "},
      {"pelmo/browse/state/a.cpp", "term/terminal.h", "pelmo/browse/state/a.cpp: "},
      {"pelmo/browse/keys/a.cpp", "term/key_bytes.h", nullptr},
      {"pelmo/browse/keys/a.cpp", "pelmo/browse/state/state.h", "pelmo/browse/keys/a.cpp: "},
      {"pelmo/browse/text/a.cpp", "pelmo/browse/browse.h", "pelmo/browse/text/a.cpp: "},
      {"pelmo/browse/draw/a.cpp", "pelmo/browse/data/save.h", "pelmo/browse/draw/a.cpp: "},
      {"pelmo/browse/draw/a.cpp", "pelmo/edit/record_edit.h", "pelmo/browse/draw/a.cpp: "},
      {"pelmo/browse/a.cpp", "pelmo/browse/draw/draw.h", nullptr},
      {"pelmo/browse/a.cpp", "pelmo/edit/record_edit.h", "pelmo/browse/a.cpp: "},
      {"pelmo/browse/attic/a.cpp", "db/table.h", "pelmo/browse/attic/a.cpp: stands in no room"},
      {"pelmo/read/a.cpp", "pelmo/browse/view/query.h", "pelmo/read/a.cpp: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " including " + c.include);
    TempDir dir;
    const fs::path file = fs::path(dir.path) / c.file;
    fs::create_directories(file.parent_path());
    write_file_bytes(file.string(), std::string("#include \"") + c.include + "\"\n");
    const std::vector<std::string> found = room_violations(dir.path);
    if (!c.reported) {
      EXPECT_EQ(joined(found), "");
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << joined(found);
    EXPECT_EQ(found[0].rfind(c.reported, 0), 0u) << found[0];
  }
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
      {"db/a.cpp", "console/screen.h", true},
      {"db/a.cpp", "maint/frame.h", true},
      {"db/a.cpp", "jobs/copy.h", true},
      {"db/a.cpp", "host/file.h", false},
      {"console/a.cpp", "maint/frame.h", true},
      {"console/a.cpp", "convert/convert.h", true},
      {"convert/a.cpp", "maint/frame.h", true},
      {"maint/a.cpp", "convert/convert.h", true},
      {"host/a.cpp", "db/table.h", true},
      {"host/a.cpp", "console/screen.h", true},
      {"jobs/a.cpp", "console/keys.h", true},
      {"jobs/a.cpp", "pelmo/read/check.h", true},
      {"pelmo/a.cpp", "maint/frame.h", true},
      {"pelmo/a.cpp", "console/sjis.h", true},
      {"pelmo/a.cpp", "convert/convert.h", true},
      {"pelmo/a.cpp", "jobs/copy.h", false},
      {"maint/a.cpp", "jobs/copy.h", false},
      {"maint/a.cpp", "own.h", false},
      {"tools/a.cpp", "console/sjis.h", true},
      {"db/a.cpp", "support/lcg.h", false},
      // The terminal: below the screen model, above the host.
      {"host/a.cpp", "term/terminal.h", true},
      {"term/a.cpp", "console/screen.h", true},
      {"term/a.cpp", "host/signals.h", false},
      {"console/a.cpp", "term/terminal.h", false},
      {"maint/a.cpp", "term/terminal.h", false},
      {"convert/a.cpp", "term/terminal.h", true},
      {"db/a.cpp", "term/key_bytes.h", true},
      {"jobs/a.cpp", "term/terminal.h", true},
      {"tools/a.cpp", "term/glyphs.h", true},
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

// The built code, read with nm: PELMOTXT, pelmo (while no room of it may
// stand on the terminal) and the sample builder hold none of the terminal's
// code, and in the libraries only the code of a layer or room that may
// include term/ refers to it.  Pelmaint, which shows the full screen, holds
// it: the reading finds it where it is.
TEST(LinkedCode, TheTerminalIsOnlyInTheCodeWithAFullScreen) {
  const fs::path root = PELMO_SOURCE_DIR, build = PELMO_BUILD_DIR;
  const std::set<std::string> terminal = terminal_symbols(build);
  ASSERT_TRUE(std::any_of(terminal.begin(), terminal.end(),
                          [](const std::string& n) { return demangled(n).rfind("term_open(", 0) == 0; }))
      << "nm found no term_open in " << (build / "libpelmo_term.a");
  std::set<std::string> not_built;
  if (fs::exists(build / "pelmo-not-built.txt")) not_built.insert("pelmo");
  for (const char* lib : {"libpelmo_host.a", "libpelmo_db.a", "libpelmo_jobs.a", "libpelmo_convert.a"})
    ASSERT_TRUE(fs::is_regular_file(build / lib)) << lib << " was not built";
  for (const char* program : {"PELMOTXT", "pelmo-sample"})
    ASSERT_TRUE(fs::is_regular_file(build / "bin" / program)) << program << " was not built";
  EXPECT_EQ(joined(terminal_code_violations(root, build, terminal, not_built)), "");

  const std::vector<Symbol> pelmaint = nm_symbols((build / "bin/Pelmaint").string(), false);
  EXPECT_TRUE(std::any_of(pelmaint.begin(), pelmaint.end(), [&](const Symbol& s) {
    return terminal.count(s.name) > 0;
  })) << "nm found none of the terminal's code in Pelmaint";
}

TEST(TestLayers, NoTestReachesALayerAboveTheOneItTests) {
  const fs::path root = PELMO_SOURCE_DIR;
  EXPECT_EQ(joined(test_include_violations(root)), "");
}

TEST(TestLayers, EachTestProgramLinksTheLibrariesOfItsLayerAlone) {
  const fs::path root = PELMO_SOURCE_DIR;
  const auto programs = test_programs(read_text(root / "tests/CMakeLists.txt"));
  ASSERT_GT(programs.size(), 5u) << "no pelmo_test_program line was found in tests/CMakeLists.txt";
  EXPECT_EQ(joined(test_link_violations(read_text(root / "tests/CMakeLists.txt"))), "");
  // Every folder of tests with C++ sources is a row of the table, or one of
  // those that test no one layer, and every row has its program.
  for (const auto& entry : fs::directory_iterator(root / "tests")) {
    if (!entry.is_directory()) continue;
    const std::string folder = entry.path().filename().string();
    if (whole_tree_test_folders().count(folder)) continue;
    bool has_sources = false;
    for (const auto& f : fs::directory_iterator(entry.path())) has_sources |= f.path().extension() == ".cpp";
    if (!has_sources) continue;
    EXPECT_TRUE(test_folder(folder)) << "tests/" << folder << "/ has no row in the table of test folders";
    EXPECT_TRUE(programs.count(folder)) << "tests/" << folder << "/ has no pelmo_test_program line";
  }
}

// A small tree of tests with one include per row, some through headers of
// the tests: the checker must name exactly those that reach up.
TEST(TestLayers, APlantedIncludeIsReportedWithTheHeaderItGoesThrough) {
  struct Case {
    const char* file;
    const char* include;
    const char* reported;  // "folder/ through header", or nullptr when it is not reported
  } cases[] = {
      {"db/a_test.cpp", "tools/sample_db.h", "tools/"},
      {"db/a_test.cpp", "console/sjis.h", "console/"},
      {"db/a_test.cpp", "support/keys_script.h", "console/ through tests/support/keys_script.h"},
      {"db/a_test.cpp", "support/deep.h", "console/ through tests/support/deep.h"},
      {"db/a_test.cpp", "support/plain.h", nullptr},
      {"db/a_test.cpp", "support/cycle.h", nullptr},
      {"host/a_test.cpp", "db/table.h", "db/"},
      {"host/a_test.cpp", "support/memo.h", "db/ through tests/support/memo.h"},
      {"jobs/a_test.cpp", "tools/sample_db.h", nullptr},
      {"jobs/a_test.cpp", "maint/jobs.h", "maint/"},
      {"convert/a_test.cpp", "fixture.h", nullptr},
      {"pelmo/a_test.cpp", "maint/job_fixture.h", "console/ through tests/maint/job_fixture.h"},
      {"pelmo/a_test.cpp", "db/table_fixture.h", nullptr},
      {"pelmo/a_test.cpp", "console/keys.h", "console/"},
      {"maint/a_test.cpp", "pelmo/read/check.h", "pelmo/"},
      {"pelmo/read/a_test.cpp", "console/keys.h", "console/"},
      {"console/a_test.cpp", "own.h", nullptr},
      {"console/a_test.cpp", "term/terminal.h", nullptr},
      {"term/a_test.cpp", "support/keys_script.h", "console/ through tests/support/keys_script.h"},
      {"pelmo/a_test.cpp", "term/terminal.h", nullptr},
      {"pelmo/a_test.cpp", "support/keys_script.h", "console/ through tests/support/keys_script.h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " including " + c.include);
    TempDir dir;
    const fs::path tests = fs::path(dir.path) / "tests";
    for (const char* f :
         {"support", "db", "host", "jobs", "convert", "pelmo", "pelmo/read", "maint", "console", "term"})
      fs::create_directories(tests / f);
    write_file_bytes((tests / "support/keys_script.h").string(), "#include \"console/keys.h\"\n");
    write_file_bytes((tests / "support/deep.h").string(), "#include \"support/plain.h\"\n#include \"keys_script.h\"\n");
    write_file_bytes((tests / "support/plain.h").string(), "#include \"host/file.h\"\n#include <string>\n");
    write_file_bytes((tests / "support/cycle.h").string(), "#include \"support/cycle2.h\"\n");
    write_file_bytes((tests / "support/cycle2.h").string(), "#include \"cycle.h\"\n#include \"db/table.h\"\n");
    write_file_bytes((tests / "support/memo.h").string(), "#include \"db/memo.h\"\n");
    write_file_bytes((tests / "convert/fixture.h").string(), "#include \"db/table.h\"\n#include \"support/plain.h\"\n");
    write_file_bytes((tests / "maint/job_fixture.h").string(),
                     "#include \"support/keys_script.h\"\n#include \"db/table.h\"\n");
    write_file_bytes((tests / "db/table_fixture.h").string(), "#include \"db/table.h\"\n");
    write_file_bytes((tests / "console/own.h").string(), "#include \"console/screen.h\"\n");
    const std::string line = std::string("#include \"") + c.include + "\"";
    write_file_bytes((tests / c.file).string(), "#include <gtest/gtest.h>\n" + line + "\n");
    const std::vector<std::string> found = test_include_violations(dir.path);
    if (!c.reported) {
      EXPECT_EQ(joined(found), "");
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << joined(found);
    EXPECT_EQ(found[0].rfind("tests/" + std::string(c.file) + ": " + line + " (reaches " + c.reported + ";", 0), 0u)
        << found[0];
  }
}

TEST(TestLayers, TestProgramsThatLinkAboveTheirLayerAreReported) {
  struct Case {
    const char* cmake;
    const char* expected;
  } cases[] = {
      {"pelmo_test_program(db pelmo_test_support pelmo_db pelmo_host)\n"
       "pelmo_test_program(jobs pelmo_test_support pelmo_sample\n  pelmo_jobs pelmo_db pelmo_host)\n",
       ""},
      {"pelmo_test_program(db pelmo_test_screen pelmo_db pelmo_host)\n",
       "db_tests links pelmo_test_screen (console/), which tests/db/ may not include\n"
       "db_tests links pelmo_test_screen (term/), which tests/db/ may not include\n"},
      {"pelmo_test_program(db pelmo_sample pelmo_db pelmo_host)\n",
       "db_tests links pelmo_sample (tools/), which tests/db/ may not include\n"},
      {"pelmo_test_program(jobs pelmo_test_support\n  pelmo_maint pelmo_jobs)\n",
       "jobs_tests links pelmo_maint (maint/), which tests/jobs/ may not include\n"},
      {"pelmo_test_program(host pelmo_test_support pelmo_host)\npelmo_test_program(extra pelmo_host)\n",
       "tests/extra/ has a test program but no row in the table of test folders\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmake);
    EXPECT_EQ(joined(test_link_violations(c.cmake)), c.expected);
  }
}

}  // namespace
