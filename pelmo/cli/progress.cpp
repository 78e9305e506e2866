/*
 * Draws a progress line on standard error, over the previous one, and wipes it at the end. A begin
 * call must come first, as it sets every field; progress_update then draws when the timing says
 * so, and draw sets shown, which tells progress_end whether there is a line to wipe.
 */
#include "pelmo/cli/progress.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host/clock.h"
#include "host/std_fds.h"
#include "pelmo/cli/done_line.h"

namespace {

constexpr int BAR = 40;

void draw(Progress* p, int64_t done) {
  if (p->total <= 0) {
    const std::string line = "\r" + done_count(done) + " " + p->unit;
    host_stream_write(2, line.data(), static_cast<long>(line.size()));
    p->shown = true;
    return;
  }
  const int64_t total = p->total > 0 ? p->total : 1;
  // done must lie between 0 and total, since filled sizes both memsets: 50 of 200 gives 10 signs
  // and 30 blanks.
  const int filled = static_cast<int>(BAR * done / total);
  char line[128];
  char bar[BAR + 1];
  std::memset(bar, '=', static_cast<size_t>(filled));
  std::memset(bar + filled, ' ', static_cast<size_t>(BAR - filled));
  bar[BAR] = '\0';
  int n = std::snprintf(line, sizeof line, "\r[%s] %3d%% %lld/%lld %s", bar, static_cast<int>(100 * done / total),
                        static_cast<long long>(done), static_cast<long long>(p->total), p->unit);
  host_stream_write(2, line, n);
  p->shown = true;
}

}  // namespace

void progress_begin(Progress* p, int64_t total) {
  p->terminal = host_is_terminal(2) == 1;
  job_progress_begin(&p->timing, p->terminal ? host_seconds() : 0, PELMO_PROGRESS_AFTER);
  p->shown = false;
  p->total = total;
  p->unit = "records";
}

void progress_begin_counting(Progress* p, const char* units) {
  // This goes first because progress_begin sets unit to "records".
  progress_begin(p, 0);
  p->unit = units;
}

void progress_update(Progress* p, int64_t done) {
  if (!p->terminal) return;
  if (job_progress_due(&p->timing, host_seconds())) draw(p, done);
}

void progress_end(Progress* p) {
  if (!p->shown) return;
  char line[BAR + 40];
  std::memset(line, ' ', sizeof line);
  line[0] = '\r';
  // The second return leaves the cursor at the line's start for whatever is printed next.
  line[sizeof line - 1] = '\r';
  host_stream_write(2, line, sizeof line);
  p->shown = false;
}
