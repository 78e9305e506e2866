// How far a long job is, on a row its screen leaves free: "what  done / total"
// once the job has been writing for about half a second, redrawn at most
// about ten times a second, and taken away before the job shows how it
// ended.  A job that ends sooner shows nothing.
#pragma once
#include <cstdint>

#include "host/signals.h"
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

// The progress row of a job that writes with termination held, for the life
// of a scope: SIGTERM, SIGHUP and SIGQUIT held, then the row begun on
// PROGRESS_ROW, when it is made; the row taken away, then the hold released,
// when it goes.  So a termination that arrives meanwhile acts only once the
// row is gone.  The job takes progress_row_show with &row.
struct HeldProgressRow {
  TerminationHold hold;
  ProgressRow row;
  explicit HeldProgressRow(const char* what) { progress_row_begin(&row, PROGRESS_ROW, what); }
  ~HeldProgressRow() { progress_row_end(&row); }
  HeldProgressRow(const HeldProgressRow&) = delete;
  HeldProgressRow& operator=(const HeldProgressRow&) = delete;
};
