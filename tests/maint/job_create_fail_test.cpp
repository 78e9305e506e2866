#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "job_create_fixture.h"

namespace {

// The number of the file write that appends record 1 of a new table (its
// deletion flag, its 193 bytes of data and the end mark, at 353), counted
// from the job's start.
int caption_record_write(JobCreateFixture& f) {
  fault_log_writes(true);
  int before = static_cast<int>(fault_write_log().size());
  EXPECT_EQ(f.run(JobCreateFixture::typed(f.dir.file("PROBE.DBF")).text("Y").text("k")), 1);
  const auto& log = fault_write_log();
  for (size_t i = static_cast<size_t>(before); i < log.size(); ++i)
    if (log[i].offset == 353 && log[i].length == 195) return static_cast<int>(i - before) + 1;
  return 0;
}

void create_to_stderr(JobCreateFixture& f) {
  ::dup2(2, 1);
  JobCreateFixture::typed(f.dir.file("NEW.DBF")).text("Y").text("k").use();
  maint_create();
  std::_Exit(42);
}

using JobCreateDeathTest = JobCreateFixture;

TEST_F(JobCreateDeathTest, FailedRecordWriteEndsTheProgramWithFileError) {
  int nth = caption_record_write(*this);
  ASSERT_GT(nth, 0);
  fault_reset();
  fault_arm(FAULT_WRITE, nth, FAULT_ERROR, true);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(create_to_stderr(*this), ::testing::ExitedWithCode(1),
              reinterpret_cast<const char*>(u8"ファイルエラー\n"));
}

}  // namespace
