// A fresh memo file in a temporary directory, opened, with helpers to look at
// its bytes.  Faults are disarmed before and after each test.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "db/memo.h"
#include "host/fault.h"
#include "support/file_bytes.h"
#include "support/memo_bytes.h"
#include "support/temp_dir.h"

class MemoFile : public ::testing::Test {
 protected:
  void SetUp() override {
    fault_reset();
    path = dir.file("TEST.DBT");
    ASSERT_EQ(dbt_create(path.c_str()), DB_OK);
    ASSERT_EQ(dbt_open(path.c_str(), &memo), DB_OK);
  }
  void TearDown() override {
    fault_reset();
    if (dbt_is_open(&memo)) dbt_close(&memo);
  }

  std::string bytes() const { return read_file_bytes(path); }
  // Header bytes 0-3 as the file holds them now.
  uint32_t header_next() const {
    std::string b = bytes();
    return b.size() < 4 ? 0xFFFFFFFFu : memo_next_block(b);
  }
  // Store text at the end and return its block.
  int32_t append(const std::string& text) {
    int32_t block = -1;
    EXPECT_EQ(dbt_write_append(&memo, &block, text.data(), static_cast<uint16_t>(text.size())), DB_OK);
    return block;
  }
  // A source file for imports.
  std::string source(const std::string& name, const std::string& contents) const {
    std::string p = dir.file(name);
    write_file_bytes(p, contents);
    return p;
  }

  TempDir dir;
  std::string path;
  DbMemo memo{};
};

// n bytes of printable text (no 1Ah), different at every position mod 26.
inline std::string text_of(size_t n, char first = 'a') {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + (i % 26));
  return s;
}
