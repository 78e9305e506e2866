// A progress bar on standard error for a long run: shown only where standard
// error is a terminal and only once the run has taken about a second, then
// redrawn at most about ten times a second, and wiped at the end.
#pragma once
#include <cstdint>

struct Progress {
  bool terminal;
  double start, last;
  bool shown;
  int64_t total;
};

void progress_begin(Progress* p, int64_t total);
// done of total units finished.  Reads the clock: call it once per batch
// of records, not per record.
void progress_update(Progress* p, int64_t done);
void progress_end(Progress* p);
