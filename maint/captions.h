// The five captions of record 1 that delete-all carries over into the new
// table, kept for the run.
#pragma once
#include "jobs/new_database.h"

// Make the kept captions empty, as they are when delete-all starts.
void captions_clear();
// The kept caption i (0 for FIELD_A to 4 for FIELD_E): 30 bytes, or empty.
const char* kept_caption(int i);
// All five kept captions.
const JobCaptions* kept_captions();
// Delete-all's work before its question (job_keep_old_database) on
// main_table and main_memo, opened from name, keeping the captions here: a
// failed read of record 1 prints its line on standard output and leaves the
// kept captions as they were; the job goes on.  Returns JOB_OK or the reason
// of the check that refused.
int maint_keep_old_database(const char* name, JobOldFiles* old);
