// Splitting a write of runs at the runs that cross a page boundary.
#include "host/run_write_plan.h"

RunWritePlan run_write_plan(int64_t offset, long unit, long n) {
  RunWritePlan plan{};
  plan.offset = offset;
  plan.unit = unit < 1 ? 1 : unit;
  plan.n = n < 0 ? 0 : n;
  plan.done = plan.n == 0;
  return plan;
}

bool run_write_next(RunWritePlan* plan, RunWrite* out) {
  if (plan->done) return false;
  for (long r = plan->search; r < plan->n; r += plan->unit) {
    long end = plan->n - r < plan->unit ? plan->n : r + plan->unit;
    int64_t next_boundary = ((plan->offset + r) / HOST_WRITE_PAGE + 1) * HOST_WRITE_PAGE;
    if (next_boundary < plan->offset + end) {
      *out = RunWrite{plan->start, end, r};
      plan->start = r;
      plan->search = r + plan->unit;
      return true;
    }
  }
  *out = RunWrite{plan->start, plan->n, -1};
  plan->done = true;
  return true;
}
