// Block numbers read out of memo fields, and the field-text copy.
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

TEST(MemoFieldText, CopiesTheFirstNCharacters) {
  EXPECT_EQ(db_field_text("abc", 0), nullptr);
  EXPECT_EQ(db_field_text("abc", -1), nullptr);
  EXPECT_EQ(db_field_text("abc", 255), nullptr);
  EXPECT_EQ(db_field_text(nullptr, 10), nullptr);

  std::string long_text(300, 'x');
  const char* copy = db_field_text(long_text.c_str(), 254);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::strlen(copy), 254u);

  EXPECT_STREQ(db_field_text("ABCDEF", 3), "ABC");
  copy = db_field_text("AB", 10);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(copy, 11), std::string("AB") + std::string(9, '\0')) << "NUL-filled to n";
}

TEST(MemoFieldText, EachCallOverwritesTheArea) {
  const char* first = db_field_text("first", 5);
  const char* second = db_field_text("other", 5);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "other");
}

}  // namespace
