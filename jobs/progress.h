// When a long job shows how far it is: not before it has been writing for
// about half a second (a short job looks as it always did; a caller may wait
// longer), then at most about ten times a second.  Plain data and the times passed in, so the
// caller reads the clock and tests pass any times they like.
#pragma once
#include <cstdint>

constexpr double PROGRESS_AFTER = 0.5;  // seconds of work before the first showing
constexpr double PROGRESS_EVERY = 0.1;  // seconds between two showings

struct JobProgress {
  double start;  // when the work began
  double last;   // when it was last shown; below start when never
  int shows;     // how often it has been shown
  double after;  // seconds of work before the first showing
};

// A front end's look at a job between two slices of its work: done of count
// records are through.  context is the front end's own.
typedef void (*JobProgressFn)(void* context, int32_t done, int32_t count);

// The work begins at now; the first showing comes after `after` seconds.
void job_progress_begin(JobProgress* p, double now, double after = PROGRESS_AFTER);
// 1 when the progress is to be shown at now (and it counts as shown then),
// else 0.
int job_progress_due(JobProgress* p, double now);
