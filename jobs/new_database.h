// The work of the two jobs that write a new, empty Pelmora database: create
// (a new name) and delete-all (over an existing database, keeping the five
// captions of its record 1).  Both leave a table of the caption record and
// the help record, and a memo file that holds only the help text, at block 1.
#pragma once
#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "jobs/job_codes.h"

constexpr int JOB_CAPTIONS = LAYOUT_CAPTION_COUNT;
constexpr int JOB_CAPTION_WIDTH = LAYOUT_CAPTION_WIDTH;

// The five captions (FIELD_A to FIELD_E) of a record 1, each 30 bytes and a
// NUL, or empty.  All empty is a caption record of blank fields.
struct JobCaptions {
  char text[JOB_CAPTIONS][JOB_CAPTION_WIDTH + 1];
};

// The checks of a name that create makes before it asks, in this order: the
// table-name checks of a new table, the memo name free, and more than 16,000
// free bytes where the name lies (MSG_DISK_SPACE).
// Returns JOB_OK or the code of the first that fails.
int job_create_check(char* name);

// Read record 1 of table and keep FIELD_A to FIELD_E in kept, a double-byte
// character cut by a field boundary turned into a space.  Returns the result
// of the read; when it is not DB_OK, kept is left as it was.
int job_read_captions(DbTable* table, JobCaptions* kept);
// Overwrite record 1 of table with blank name, size, date, time and memo
// fields and the captions of kept.  Returns the result of the write.
int job_write_captions(DbTable* table, const JobCaptions* kept);

// Make the database name anew: the table and its memo file created (emptied
// when they exist), opened into table and memo, record 1 appended with the
// default captions, then overwritten with the captions of kept when kept is
// not null, the help text stored at memo block 1, the help record appended
// naming it, and both files closed.
// Stops at the first step that fails, writing nothing after it:
//   - the code of job_make_pair;
//   - JOB_RECORD_FAILED with the engine's result when a record write fails
//     (both files are left open as they are);
//   - MSG_DBT_CANNOT_OPEN when the help text cannot be stored (both closed).
JobStop job_write_new_database(const char* name, const JobCaptions* kept, DbTable* table, DbMemo* memo);
