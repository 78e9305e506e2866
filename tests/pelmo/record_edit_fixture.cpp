/*
 * Builds the small sample database for a test, runs pelmo commands and compares file bytes.
 * SmallDbTest ages the header date after the build, while FaultDbTest keeps both files' bytes as
 * built. differ_only_in judges the offsets that differing lists against half-open ranges, the form
 * field_range gives.
 */
#include <gtest/gtest.h>

#include "db/table.h"
#include "host/fault.h"
#include "pelmo/record_edit_fixture.h"

std::vector<int64_t> differing(const std::string& a, const std::string& b) {
  std::vector<int64_t> out;
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) out.push_back(static_cast<int64_t>(i));
  return out;
}

::testing::AssertionResult differ_only_in(const std::string& a, const std::string& b,
                                          const std::vector<std::pair<int64_t, int64_t>>& ranges) {
  for (int64_t at : differing(a, b)) {
    bool inside = false;
    for (const auto& r : ranges) inside = inside || (at >= r.first && at < r.second);
    if (!inside)
      return ::testing::AssertionFailure()
             << "the files differ at offset " << at << " (sizes " << a.size() << " and " << b.size() << ")";
  }
  return ::testing::AssertionSuccess();
}

std::string today_bytes() {
  // The date is one decimal number: 20240315 gives the bytes 24, 3, 15.
  int32_t d = dos_today();
  return std::string{static_cast<char>((d / 10000) % 100), static_cast<char>((d / 100) % 100),
                     static_cast<char>(d % 100)};
}

void age_header(const std::string& path) { patch(path, 1, std::string{93, 1, 15}); }

std::pair<int64_t, int64_t> field_range(int64_t n, int field) {
  int64_t at = field_at(n, field);
  return {at, at + LAYOUT_FIELD_AT[field].width};
}

uint32_t le32_at(const std::string& bytes, size_t at) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
  // The top byte is made unsigned before its shift, since 80h or more would not fit a signed int.
  // The caller must leave four bytes from at on.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int run_here(int (*command)(int, char**), std::vector<std::string> args) {
  // argv points into args, this call's own copy, so the command may write to its arguments.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return command(static_cast<int>(args.size()), argv.data());
}

void SmallDbTest::SetUp() {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  age_header(dbf);
}

int SmallDbTest::run(const std::string& args, std::string* out, std::string* err) {
  std::string o, e;
  return run_program(dir.path, "pelmo " + args, out ? out : &o, err ? err : &e);
}

void FaultDbTest::SetUp() {
  // Disarmed before the build, so a fault left armed cannot strike it.
  fault_reset();
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  table_before = read_file_bytes(dbf);
  memo_before = read_file_bytes(dbt);
}

void FaultDbTest::TearDown() { fault_reset(); }
