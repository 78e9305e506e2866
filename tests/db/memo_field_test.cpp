// Block numbers read out of memo fields.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "db/memo.h"

namespace {

TEST(MemoFieldBlock, ReadsTheDecimalNumberOfTheFirstTenCharacters) {
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"        42", 42},
      {"          ", 0},
      {nullptr, 0},
      {"", 0},
      {"         1", 1},
      {"     12345", 12345},
      {"   -7     ", -7},
      {"+15", 15},
      {"\t 3x", 3},
      {"abc", 0},
      {"- 5", 0},
      {"12345678901234", 1234567890},  // only the field's ten characters count
      {"         12345", 1},
      {"9999999999", INT32_MAX},
      {"-999999999", -999999999},
      {"2147483647", INT32_MAX},
      {"-2147483648", -214748364},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dbt_field_block(c.text), c.expected) << "text \"" << (c.text ? c.text : "(null)") << "\"";
  }
}

}  // namespace
