#include "jobs/progress.h"

void job_progress_begin(JobProgress* p, double now, double after) {
  *p = JobProgress{now, now - PROGRESS_EVERY, 0, after};
}

int job_progress_due(JobProgress* p, double now) {
  if (now - p->start < p->after) return 0;
  if (p->shows > 0 && now - p->last < PROGRESS_EVERY) return 0;
  p->last = now;
  ++p->shows;
  return 1;
}
