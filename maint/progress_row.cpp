#include "maint/progress_row.h"

#include <cstdio>
#include <cstring>

#include "console/screen.h"
#include "host/clock.h"
#include "maint/colours.h"

namespace {

constexpr int PROGRESS_COL = 2;
// Cells the row may take: the text, two spaces and two numbers of up to ten
// digits with " / " between.
constexpr int PROGRESS_CELLS = 76;

}  // namespace

void progress_row_begin(ProgressRow* p, int row, const char* what) {
  p->row = row;
  p->what = what;
  job_progress_begin(&p->timing, host_seconds());
}

void progress_row_update(ProgressRow* p, int64_t done, int64_t total) {
  if (!job_progress_due(&p->timing, host_seconds())) return;
  char line[PROGRESS_CELLS + 1];
  std::snprintf(line, sizeof line, "%s  %lld / %lld", p->what, static_cast<long long>(done),
                static_cast<long long>(total));
  scr_puts(PROGRESS_COL, p->row, COLOUR_TEXT, line);
  scr_present();
}

void progress_row_show(void* row, int32_t done, int32_t count) {
  progress_row_update(static_cast<ProgressRow*>(row), done, count);
}

void progress_row_end(ProgressRow* p) {
  if (p->timing.shows == 0) return;
  char blank[PROGRESS_CELLS + 1];
  std::memset(blank, ' ', PROGRESS_CELLS);
  blank[PROGRESS_CELLS] = '\0';
  scr_puts(PROGRESS_COL, p->row, COLOUR_TEXT, blank);
}
