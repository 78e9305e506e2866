// Keeping the captions of record 1 of main_table and writing them back.
#include "maint/captions.h"

#include <cstring>

#include "db/table.h"
#include "host/console_out.h"
#include "maint/frame.h"
#include "maint/handles.h"
#include "maint/jobs.h"

namespace {

JobCaptions kept;

}  // namespace

void captions_clear() { std::memset(&kept, 0, sizeof kept); }

const char* kept_caption(int i) { return kept.text[i]; }

const JobCaptions* kept_captions() { return &kept; }

// A failed read prints its line on standard output and leaves the kept
// captions as they were; the job goes on.
int keep_captions() {
  int result = job_read_captions(&main_table, &kept);
  const char* line = maint_record_failure_line(result);
  if (line) host_console_puts(line);
  return result == DB_OK ? 1 : 0;
}
