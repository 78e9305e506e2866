// The line an export ends with on a terminal: counts with commas, sizes in
// the unit people read.
#include <gtest/gtest.h>

#include "pelmo/cli/done_line.h"

namespace {

TEST(DoneLine, CountsAndSizesReadAsPeopleWriteThem) {
  const struct {
    int64_t n;
    const char* text;
  } counts[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {100000, "100,000"}, {1234567, "1,234,567"}};
  for (const auto& c : counts) EXPECT_EQ(done_count(c.n), c.text) << c.n;
  // Units step by 1000, with one decimal from kB up. Rounding must not leave four digits before
  // the point: 999949 is 999.949 kB and stays 999.9 kB, but 999950 would round to 1000.0 kB, so it
  // has to read 1.0 MB.
  const struct {
    int64_t bytes;
    const char* text;
  } sizes[] = {{0, "0 bytes"},     {1, "1 byte"},         {999, "999 bytes"},
               {1000, "1.0 kB"},   {12345, "12.3 kB"},    {999949, "999.9 kB"},
               {999950, "1.0 MB"}, {12300000, "12.3 MB"}, {4500000000, "4.5 GB"}};
  for (const auto& c : sizes) EXPECT_EQ(done_size(c.bytes), c.text) << c.bytes;
}

TEST(DoneLine, SaysHowManyWhereHowLargeAndTheWarnings) {
  EXPECT_EQ(done_line(100000, "X.csv", 12300000, 0), "wrote 100,000 records to X.csv (12.3 MB)");
  EXPECT_EQ(done_line(1, "one.jsonl", 80, 0), "wrote 1 record to one.jsonl (80 bytes)");
  // A size of -1 drops the bracketed size from the line.
  EXPECT_EQ(done_line(0, "standard output", -1, 0), "wrote 0 records to standard output");
  // 20480 / 1000 is 20.48, shown as 20.5; steps of 1024 would give 20.0.
  EXPECT_EQ(done_line(3, "X.sqlite", 20480, 2), "wrote 3 records to X.sqlite (20.5 kB), 2 warnings");
}

}  // namespace
