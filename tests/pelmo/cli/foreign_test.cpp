// Real tables that are not Pelmora tables (tests/foreign/data: dBASE II to 7,
// FoxPro, Visual FoxPro, shapefile tables, damaged ones), as they are, with a
// header of day 0 and cut short, through every command of pelmo and through
// PELMOTXT: none crashes or hangs, none changes a file or leaves one behind,
// and pelmo says why the table is no Pelmora table.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pelmo/pelmo_fixture.h"

namespace fs = std::filesystem;

namespace {

const std::string DATA = PELMO_TEST_DIR "/../foreign/data";

// Every file of dir with its bytes and times.
std::map<std::string, FileState> snapshot(const std::string& dir) {
  std::map<std::string, FileState> all;
  for (const auto& e : fs::directory_iterator(dir)) all[e.path().filename().string()] = file_state(e.path().string());
  return all;
}

struct Command {
  std::string line;  // run in the table's directory; @T stands for the table
  // What a run must say, on either stream: a reason of its own or one of
  // the reasons a cut file may give instead.
  std::vector<std::string> says;
  bool pelmo;  // pelmo must exit 1 or 2 (PELMOTXT: 1)
};

const std::vector<Command>& commands() {
  const std::vector<std::string> reason = {"is no Pelmora table: ", "shorter than a table header", "cannot be read"};
  static const std::vector<Command> all = {
      {"pelmo check @T", reason, true},
      {"pelmo check --json @T", {"\"status\":"}, true},
      {"pelmo export @T --format csv -o out.csv", reason, true},
      {"pelmo export @T --format sqlite -o out.sqlite", reason, true},
      {"pelmo show @T", reason, true},
      {"pelmo search @T x", reason, true},
      {"pelmo mark @T 3", reason, true},
      {"pelmo memo @T 3", reason, true},
      {"pelmo pack \"$PWD/@T\"", reason, true},
      {"pelmo clear \"$PWD/@T\"", reason, true},
      {"pelmo compact \"$PWD/@T\" \"$PWD/NEW.DBF\"", reason, true},
      {"pelmo repair \"$PWD/@T\"", reason, true},
      {"pelmo repair --dry-run @T", reason, true},
      {"pelmo repair @T -o \"$PWD/NEW.DBF\"", reason, true},
      {"PELMOTXT @T out.txt SDF", {""}, false},
  };
  return all;
}

// The command line with the table's name for each @T.
std::string replaced(std::string line, const std::string& table) {
  for (size_t at = line.find("@T"); at != std::string::npos; at = line.find("@T", at + table.size()))
    line.replace(at, 2, table);
  return line;
}

struct Variant {
  const char* name;
  void (*apply)(const std::string& path);
};

const Variant VARIANTS[] = {
    {"as it is", [](const std::string&) {}},
    // A header of day 0: a table the engine opened for writing would get
    // today's date at its close.
    {"day 0",
     [](const std::string& path) {
       if (read_file_bytes(path).size() >= 4) patch(path, 3, std::string(1, '\0'));
     }},
    {"cut in half", [](const std::string& path) { cut(path, static_cast<int64_t>(read_file_bytes(path).size() / 2)); }},
};

TEST(ForeignTables, EveryProgramRefusesThemAndLeavesEverythingAsItWas) {
  std::vector<std::string> tables;
  for (const auto& e : fs::directory_iterator(DATA))
    if (e.path().extension() == ".dbf") tables.push_back(e.path().filename().string());
  std::sort(tables.begin(), tables.end());
  ASSERT_GE(tables.size(), 20u) << DATA;
  const bool have_python = std::system("python3 -c '' 2>/dev/null") == 0;
  int runs = 0;
  TempDir json;
  for (const Variant& v : VARIANTS) {
    TempDir dir, logs;
    for (const auto& e : fs::directory_iterator(DATA)) fs::copy_file(e.path(), dir.file(e.path().filename().string()));
    for (const std::string& t : tables) v.apply(dir.file(t));
    const auto before = snapshot(dir.path);
    // One shell a table: every command under a time limit, its status and
    // streams into the log directory.
    for (const std::string& t : tables) {
      std::string script = "cd '" + dir.path + "' && PATH='" PELMO_BIN_DIR "':$PATH; export PATH;";
      for (size_t i = 0; i < commands().size(); ++i) {
        const std::string log = logs.path + "/" + std::to_string(i);
        script += " timeout -s KILL 20 " + replaced(commands()[i].line, t) + " >'" + log + ".out' 2>'" + log +
                  ".err' </dev/null; echo $? >'" + log + ".status';";
      }
      ASSERT_EQ(std::system(script.c_str()), 0) << t;
      for (size_t i = 0; i < commands().size(); ++i) {
        const Command& c = commands()[i];
        const std::string log = logs.path + "/" + std::to_string(i);
        const int status = std::atoi(read_file_bytes(log + ".status").c_str());
        const std::string said = read_file_bytes(log + ".out") + read_file_bytes(log + ".err");
        const std::string what =
            v.name + std::string(": ") + replaced(c.line, t) + " (status " + std::to_string(status) + ")\n" + said;
        ++runs;
        if (c.pelmo) {
          EXPECT_TRUE(status == 1 || status == 2) << what;
        } else {
          EXPECT_EQ(status, 1) << what;
        }
        bool named = false;
        for (const std::string& s : c.says) named = named || said.find(s) != std::string::npos;
        EXPECT_TRUE(named) << what;
        if (c.line.find("--json") != std::string::npos) fs::copy_file(log + ".out", json.file(std::to_string(runs)));
      }
      const auto after = snapshot(dir.path);
      EXPECT_EQ(after.size(), before.size()) << v.name << ", " << t << ": a file was left behind or removed";
      for (const auto& [name, state] : before) {
        auto it = after.find(name);
        ASSERT_NE(it, after.end()) << v.name << ", " << t << ": " << name << " is gone";
        EXPECT_TRUE(same_state(it->second, state)) << v.name << ", " << t << ": " << name << " changed";
      }
    }
  }
  // Each JSON report is the whole object, read by a JSON reader.
  if (have_python) {
    const std::string parse =
        "python3 -c 'import json,sys\nfor n in sys.argv[1:]:\n o=json.load(open(n))\n "
        "assert {\"status\",\"summary\",\"problems\"} <= set(o), n' " +
        json.path + "/*";
    EXPECT_EQ(std::system(parse.c_str()), 0);
  }
  std::printf("[ foreign ] %d runs over %zu tables\n", runs, tables.size());
}

}  // namespace
