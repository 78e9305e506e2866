// When a long job shows its progress, for given moments of a clock.
#include <gtest/gtest.h>

#include <vector>

#include "jobs/progress.h"

namespace {

struct DueCase {
  const char* what;
  std::vector<double> asked;  // seconds after the start at which the job asks
  std::vector<int> due;       // what each ask answers
};

TEST(JobProgress, FirstAfterHalfASecondThenAtMostTenTimesASecond) {
  const DueCase cases[] = {
      {"a short job is never shown", {0.0, 0.1, 0.2, 0.49}, {0, 0, 0, 0}},
      {"the first showing at half a second", {0.3, 0.5, 0.55}, {0, 1, 0}},
      {"a tenth of a second between showings", {0.6, 0.65, 0.69, 0.71, 0.82, 0.95}, {1, 0, 0, 1, 1, 1}},
      {"a job that asks seldom is shown each time", {0.5, 2.0, 5.0}, {1, 1, 1}},
      {"a clock read that goes back shows nothing", {1.0, 0.9, 1.05, 1.1}, {1, 0, 0, 1}},
  };
  for (const DueCase& c : cases) {
    JobProgress p;
    const double start = 1000.0;
    job_progress_begin(&p, start);
    int shown = 0;
    for (size_t i = 0; i < c.asked.size(); ++i) {
      EXPECT_EQ(job_progress_due(&p, start + c.asked[i]), c.due[i]) << c.what << ", asked at " << c.asked[i] << " s";
      shown += c.due[i];
    }
    EXPECT_EQ(p.shows, shown) << c.what;
  }
}

TEST(JobProgress, ALongJobIsShownAboutTenTimesASecond) {
  JobProgress p;
  job_progress_begin(&p, 0.0);
  // Asked every millisecond for ten seconds.
  for (int ms = 0; ms <= 10000; ++ms) job_progress_due(&p, ms / 1000.0);
  EXPECT_GE(p.shows, 90);
  EXPECT_LE(p.shows, 96);
}

}  // namespace
