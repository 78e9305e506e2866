// The progress row of a long job on the screen model, with a clock of the
// test's own: nothing for the first half second, then "what  done / total"
// at most every tenth of a second, and a blank white row at the end.
#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "host/fault.h"
#include "maint/progress_row.h"
#include "support/screen_text.h"

namespace {

const char WHAT[] = "レコードをコピーしています";

struct ProgressRowTest : ::testing::Test {
  void SetUp() override {
    fault_reset();
    scr_clear();
  }
  void TearDown() override { fault_reset(); }
  static std::string row(int r) {
    std::string s = screen_row_sjis(r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
};

TEST_F(ProgressRowTest, ShownAfterHalfASecondAtMostTenTimesASecondAndTakenAway) {
  const std::string blank = screen_row_sjis(20);
  // Every read of the clock is 0.04 s after the one before.
  fault_clock(100.0, 0.04);
  ProgressRow p;
  progress_row_begin(&p, 20, WHAT);  // read at 100.00
  // Reads at 100.04, 100.08, ..., the twelfth at 100.48, the thirteenth at 100.52.
  for (int i = 1; i <= 12; ++i) {
    progress_row_update(&p, i * 256, 9000);
    EXPECT_EQ(row(20), "") << "update " << i << " before half a second";
  }
  progress_row_update(&p, 13 * 256, 9000);  // 100.52
  EXPECT_EQ(row(20), "  " + std::string(WHAT) + "  3328 / 9000");
  EXPECT_EQ(screen_attr(2, 20), scr_colour_attr(7));
  progress_row_update(&p, 14 * 256, 9000);  // 100.56: too soon
  progress_row_update(&p, 15 * 256, 9000);  // 100.60: too soon
  EXPECT_EQ(row(20), "  " + std::string(WHAT) + "  3328 / 9000");
  progress_row_update(&p, 16 * 256, 9000);  // 100.64: a tenth later
  EXPECT_EQ(row(20), "  " + std::string(WHAT) + "  4096 / 9000");
  progress_row_end(&p);
  EXPECT_EQ(screen_row_sjis(20), blank) << "the row is as it was before";
  EXPECT_EQ(screen_attr(2, 20), scr_colour_attr(7));
}

TEST_F(ProgressRowTest, AJobShorterThanHalfASecondLeavesTheScreenAlone) {
  scr_puts(2, 20, 14, "kept");
  fault_clock(0.0, 0.01);
  ProgressRow p;
  progress_row_begin(&p, 20, WHAT);
  for (int i = 1; i <= 40; ++i) progress_row_update(&p, i, 40);
  progress_row_end(&p);
  EXPECT_EQ(row(20), "  kept");
  EXPECT_EQ(screen_attr(2, 20), scr_colour_attr(14));
}

}  // namespace
