// The five captions of record 1 that delete-all carries over into the new
// table, kept for the run (keep_captions is declared in maint/jobs.h).
#pragma once
#include "jobs/new_database.h"

// Make the kept captions empty, as they are when delete-all starts.
void captions_clear();
// The kept caption i (0 for FIELD_A to 4 for FIELD_E): 30 bytes, or empty.
const char* kept_caption(int i);
// All five kept captions.
const JobCaptions* kept_captions();
