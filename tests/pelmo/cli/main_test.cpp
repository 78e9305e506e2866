// pelmo's command line: help, each command's usage, the version, what a
// wrong command gives, and -- before names that begin with -.
#include <gtest/gtest.h>

#include "host/version.h"
#include "pelmo/pelmo_fixture.h"
#include "support/file_bytes.h"

namespace {

TEST(PelmoMain, HelpUsageAndVersion) {
  TempDir dir;
  const struct {
    const char* args;
    int status;
    const char* out;  // begins the standard output
    const char* err;  // found in standard error ("" for none at all)
  } cases[] = {
      {"pelmo help", 0, "usage: pelmo COMMAND", ""},
      {"pelmo --help", 0, "usage: pelmo COMMAND", ""},
      {"pelmo help check", 0, "usage: pelmo check DB.DBF [--json]", ""},
      {"pelmo check --help", 0, "usage: pelmo check DB.DBF [--json]", ""},
      {"pelmo export --help", 0, "usage: pelmo export DB.DBF [--format", ""},
      {"pelmo export T.DBF --format csv --help", 0, "usage: pelmo export DB.DBF [--format", ""},
      {"pelmo help frobnicate", 2, "", "pelmo help: no such command: frobnicate"},
      // Help on help is the help, never a loop back to itself.
      {"pelmo help --help", 0, "usage: pelmo COMMAND", ""},
      {"pelmo help help", 0, "usage: pelmo COMMAND", ""},
      {"pelmo help -h", 0, "usage: pelmo COMMAND", ""},
      {"pelmo frobnicate", 2, "", "pelmo: unknown command: frobnicate"},
      {"pelmo", 2, "", "usage: pelmo COMMAND"},
  };
  for (const auto& c : cases) {
    std::string out, err;
    EXPECT_EQ(run_program(dir.path, c.args, &out, &err), c.status) << c.args;
    EXPECT_EQ(out.rfind(c.out, 0), 0u) << c.args << ": " << out;
    if (c.err[0]) {
      EXPECT_NE(err.find(c.err), std::string::npos) << c.args << ": " << err;
    } else {
      EXPECT_EQ(err, "") << c.args;
    }
  }
  std::string out;
  EXPECT_EQ(run_program(dir.path, "pelmo --version", &out), 0);
  EXPECT_EQ(out, std::string("pelmo ") + PELMORA_VERSION + "\n");
  // Every command of the table is listed in the help.
  run_program(dir.path, "pelmo help", &out);
  for (const char* command : {"check", "export", "show", "search", "new", "pack", "clear", "compact"})
    EXPECT_NE(out.find(std::string("  ") + command + " "), std::string::npos) << command << "\n" << out;
}

// Every command takes -- before operands that begin with -: a database
// named -x.DBF goes through all of them, and -h after -- is a name.
TEST(PelmoMain, DoubleDashEndsTheOptionsOfEveryCommand) {
  TempDir dir;
  write_file_bytes(dir.file("memo.txt"), "the text");
  const struct {
    const char* args;
    const char* out;  // found in standard output
  } steps[] = {
      {"pelmo new -- -x.DBF", ""},
      {"pelmo add --set FILENAME=a.txt --set FIELD_A=-v -- -x.DBF", "3\ta.txt"},
      {"pelmo set -- -x.DBF 3 FIELD_B=-w", ""},
      {"pelmo mark -- -x.DBF 3", ""},
      {"pelmo unmark -- -x.DBF 3", ""},
      {"pelmo memo --set memo.txt -- -x.DBF 3", ""},
      {"pelmo memo -- -x.DBF 3", "the text"},
      {"pelmo show -- -x.DBF 3", "-v"},
      {"pelmo search -- -x.DBF -w", "-w"},
      {"pelmo export --format csv -o -y.csv -- -x.DBF", ""},
      {"pelmo import --dry-run --add-new -- -x.DBF -y.csv", ""},
      {"pelmo check -- -x.DBF", "-x.DBF: sound"},
      {"pelmo pack -- -x.DBF", ""},
      {"pelmo compact -- -x.DBF -z.DBF", ""},
      {"pelmo clear -- -z.DBF", ""},
  };
  for (const auto& c : steps) {
    std::string out, err;
    EXPECT_EQ(run_program(dir.path, c.args, &out, &err), 0) << c.args << ": " << err;
    EXPECT_NE(out.find(c.out), std::string::npos) << c.args << ": " << out;
  }
  std::string out, err;
  EXPECT_EQ(run_program(dir.path, "pelmo mark -- -h 3", &out, &err), 2);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err.find("usage"), std::string::npos) << err;
  EXPECT_NE(err.find("pelmo mark: -h: "), std::string::npos) << err;
}

}  // namespace
