// Keeping the captions of record 1 of main_table and writing them back.
#include "maint/captions.h"

#include <cstring>

#include "db/table.h"
#include "host/console_out.h"
#include "maint/frame.h"
#include "maint/handles.h"

namespace {

JobCaptions kept;

}  // namespace

void captions_clear() { std::memset(&kept, 0, sizeof kept); }

const char* kept_caption(int i) { return kept.text[i]; }

const JobCaptions* kept_captions() { return &kept; }

// A failed read prints its line on standard output and leaves the kept
// captions as they were; the job goes on.
int maint_keep_old_database(const char* name, JobOldFiles* old) {
  int read = DB_OK;
  const int code = job_keep_old_database(name, &main_table, &main_memo, old, &kept, &read);
  const char* line = code == JOB_OK ? maint_record_failure_line(read) : nullptr;
  if (line) host_console_puts(line);
  return code;
}
