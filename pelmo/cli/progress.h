// A progress bar on standard error for a long run: shown only where standard
// error is a terminal and only once the run has taken about a second, then
// redrawn at most about ten times a second, and wiped at the end.
#pragma once
#include <cstdint>

#include "jobs/progress.h"

// Why a second before the first showing, not the jobs' half second: a bar
// on standard error is worth drawing only for a run long enough to wait for.
constexpr double PELMO_PROGRESS_AFTER = 1.0;

struct Progress {
  bool terminal;
  JobProgress timing;
  bool shown;
  int64_t total;     // 0: not known, the count alone is shown
  const char* unit;  // what is counted, in the plural
};

void progress_begin(Progress* p, int64_t total);
// A run whose total is not known beforehand: the count alone is shown
// ("12,345 files"), units naming what is counted.
void progress_begin_counting(Progress* p, const char* units);
// done of total units finished.  Reads the clock: call it once per batch
// of records, not per record.
void progress_update(Progress* p, int64_t done);
void progress_end(Progress* p);
