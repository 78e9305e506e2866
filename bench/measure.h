// The two measures every benchmark prints: wall-clock seconds from a
// monotonic clock, and the process's peak resident set size.
#pragma once
#include <sys/resource.h>
#include <time.h>

inline double bench_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

inline long bench_peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
