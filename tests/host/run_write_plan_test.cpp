// The split of a write of runs into page-safe segments, played out byte by
// byte: whatever write a kill stops, and at whichever page boundary inside
// it, every run is wholly old or wholly new except at most one, which then
// starts with the mark; and once the plan is through, every byte is new.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/run_write_plan.h"

namespace {

enum Origin : char { OLD = 'o', NEW = 'n', MARK = 'm' };

// Apply bytes [from, stop) of a step to the picture of the data's bytes.
void apply(std::vector<Origin>& bytes, const RunWrite& step, long stop) {
  for (long i = step.from; i < stop; ++i) bytes[static_cast<size_t>(i)] = i == step.mark_at ? MARK : NEW;
}

// Empty when the picture is one a kill may leave; else what is wrong.
std::string problem(const std::vector<Origin>& bytes, long unit) {
  int marked = 0;
  for (size_t r = 0; r < bytes.size(); r += static_cast<size_t>(unit)) {
    size_t end = r + static_cast<size_t>(unit) < bytes.size() ? r + static_cast<size_t>(unit) : bytes.size();
    if (bytes[r] == MARK) {
      ++marked;
      continue;
    }
    for (size_t i = r; i < end; ++i)
      if (bytes[i] != bytes[r]) return "run at " + std::to_string(r) + " is mixed without the mark";
  }
  if (marked > 1) return std::to_string(marked) + " runs carry the mark at once";
  return "";
}

struct PlanCase {
  int64_t offset;
  long unit;
  long count;
  bool half_run_at_end;
};

TEST(RunWritePlan, NoKillLeavesAnUnmarkedRunMixedAndTheEndIsTheWholeWrite) {
  std::vector<PlanCase> cases;
  for (int64_t offset : {0L, 1L, 100L, 3902L, 4095L, 4096L, 12345L})
    for (long unit : {1L, 7L, 194L, 4096L, 5000L, 9000L})
      for (long count : {1L, 3L, unit < HOST_WRITE_PAGE ? 60L : 8L})
        for (bool half : {false, true}) cases.push_back({offset, unit, count, half});

  for (const PlanCase& c : cases) {
    const long n = c.count * c.unit + (c.half_run_at_end ? c.unit / 2 : 0);
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", unit " << c.unit << ", " << n << " bytes");
    std::vector<Origin> bytes(static_cast<size_t>(n), OLD);
    RunWritePlan plan = run_write_plan(c.offset, c.unit, n);
    RunWrite step;
    long writes = 0;
    long previous_to = 0;
    while (run_write_next(&plan, &step)) {
      ++writes;
      ASSERT_LE(step.from, previous_to) << "a segment leaves a gap";
      ASSERT_LE(step.to, n);
      previous_to = step.to;
      // A kill stops a write at each page boundary strictly inside it.
      for (int64_t b = (c.offset + step.from) / HOST_WRITE_PAGE * HOST_WRITE_PAGE + HOST_WRITE_PAGE;
           b < c.offset + step.to; b += HOST_WRITE_PAGE) {
        std::vector<Origin> torn = bytes;
        apply(torn, step, static_cast<long>(b - c.offset));
        ASSERT_EQ(problem(torn, c.unit), "")
            << "killed at file offset " << b << " in the write of [" << step.from << ", " << step.to << ")";
      }
      apply(bytes, step, step.to);
      ASSERT_EQ(problem(bytes, c.unit), "") << "after the write of [" << step.from << ", " << step.to << ")";
      ASSERT_LT(writes, 100000) << "the plan does not end";
    }
    EXPECT_EQ(previous_to, n);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(static_cast<size_t>(n), NEW));
    // One write per page the data touches, at most, and one more.
    const long pages = static_cast<long>((c.offset + n - 1) / HOST_WRITE_PAGE - c.offset / HOST_WRITE_PAGE + 1);
    EXPECT_LE(writes, (c.unit >= HOST_WRITE_PAGE ? c.count + 1 : pages) + 1);
  }
}

TEST(RunWritePlan, RunsInsideOnePageGoOutInOneWriteWithoutTheMark) {
  RunWritePlan plan = run_write_plan(4096, 194, 194 * 21);
  RunWrite step;
  ASSERT_TRUE(run_write_next(&plan, &step));
  EXPECT_EQ(step.from, 0);
  EXPECT_EQ(step.to, 194 * 21);
  EXPECT_EQ(step.mark_at, -1);
  EXPECT_FALSE(run_write_next(&plan, &step));
  RunWritePlan none = run_write_plan(0, 194, 0);
  EXPECT_FALSE(run_write_next(&none, &step));
}

}  // namespace
