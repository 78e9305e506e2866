// How far a long job is, on a row its screen leaves free: "what  done / total"
// once the job has been writing for about half a second, redrawn at most
// about ten times a second, and taken away before the job shows how it
// ended.  A job that ends sooner shows nothing.
#pragma once
#include <cstdint>

#include "jobs/progress.h"

// The row every job leaves free: below the key prompt of each.
constexpr int PROGRESS_ROW = 20;

struct ProgressRow {
  int row;
  const char* what;  // Shift-JIS text before the numbers
  JobProgress timing;
};

// The work begins now.
void progress_row_begin(ProgressRow* p, int row, const char* what);
// done of total records are through: draw them when it is time.
void progress_row_update(ProgressRow* p, int64_t done, int64_t total);
// progress_row_update as a job's progress callback (JobProgressFn): row is
// the ProgressRow.
void progress_row_show(void* row, int32_t done, int32_t count);
// Take the row away when it was shown (the cells blank and white again).
void progress_row_end(ProgressRow* p);
