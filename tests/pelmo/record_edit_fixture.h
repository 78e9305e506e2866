// What the tests of pelmo's record commands share: a database with an old
// header date, the offsets where two table files differ, and runs of the
// built pelmo.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pelmo/pelmo_fixture.h"

// A test over the small database T.DBF (small_db, its header's date aged)
// in a directory of its own, with runs of the built pelmo there.
class SmallDbTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("T.DBF");
  std::string dbt = dir.file("T.DBT");
  void SetUp() override;
  // pelmo with args (a shell command line) in dir; its standard output and
  // error into out and err when given.  Returns the exit status.
  int run(const std::string& args, std::string* out = nullptr, std::string* err = nullptr);
};

// A test of faults over the small database T.DBF (small_db, as built): its
// bytes kept from before the test, and the fault seam disarmed before and
// after it.
class FaultDbTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("T.DBF"), dbt = dir.file("T.DBT");
  std::string table_before, memo_before;
  void SetUp() override;
  void TearDown() override;
};

// Run a command of pelmo (its entry function) in this process with argv
// made of args; returns what it returns.
int run_here(int (*command)(int, char**), std::vector<std::string> args);

// A UTF-8 literal as bytes (plain literals are compiled to Shift-JIS).
inline std::string u8s(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// The offsets at which a and b differ (beyond the shorter one: every offset).
std::vector<int64_t> differing(const std::string& a, const std::string& b);
// Every offset at which the two differ lies in one of the ranges [from, to).
::testing::AssertionResult differ_only_in(const std::string& a, const std::string& b,
                                          const std::vector<std::pair<int64_t, int64_t>>& ranges);
// The header's date bytes (1 to 3) of today.
std::string today_bytes();
// Header bytes 1-3 set to 15 January 1993 in the table file at path, so that
// a command that changes the table shows in them.
void age_header(const std::string& path);
// The unsigned 32-bit little-endian number at offset at of bytes (a table's
// count at 4, a memo file's next block at 0).
uint32_t le32_at(const std::string& bytes, size_t at);
// [from, to) of record n's field f in a table file.
std::pair<int64_t, int64_t> field_range(int64_t n, int field);
