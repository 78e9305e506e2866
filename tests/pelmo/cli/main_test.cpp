// pelmo's command line: help, each command's usage, the version, and what a
// wrong command gives.
#include <gtest/gtest.h>

#include "host/version.h"
#include "pelmo/pelmo_fixture.h"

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

}  // namespace
