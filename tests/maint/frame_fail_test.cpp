#include <gtest/gtest.h>

#include <unistd.h>

#include "db/table.h"
#include "maint/frame.h"

namespace {

// The failure messages reach standard output converted for the shell
// (UTF-8 in the tests' C locale).  The death test reads standard error, so
// standard output is sent there inside the dying child.
const char* utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

void rule_to_stderr(int result) {
  ::dup2(2, 1);
  maint_record_failure_rule(result);
  // Reached only for results the rule lets through.
  std::_Exit(42);
}

struct RuleCase {
  int result;
  int status;
  const char* message;
};

TEST(RecordFailureRuleDeathTest, FileAndRecordErrorsEndTheProgram) {
  const RuleCase cases[] = {
      {DB_ERR_OPEN, 1, utf8(u8"ファイルエラー\n")},
      {DB_ERR_IO, 1, utf8(u8"ファイルエラー\n")},
      {DB_ERR_EOF, 1, utf8(u8"レコードエラー\n")},
      {DB_ERR_BOF, 1, utf8(u8"レコードエラー\n")},
      {DB_OK, 42, ""},
      {DB_ERR_GENERAL, 42, ""},
      {DB_ERR_FORMAT, 42, ""},
      {DB_ERR_MEMORY, 42, ""},
      {DB_ERR_FULL, 42, ""},
      {DB_ERR_NOROOM, 42, ""},
      {DB_ERR_BLOCK, 42, ""},
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const RuleCase& c : cases) {
    EXPECT_EXIT(rule_to_stderr(c.result), ::testing::ExitedWithCode(c.status), c.message) << "result " << c.result;
  }
}

}  // namespace
