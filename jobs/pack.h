// The pack of a table: in place (Pelmaint's), or built beside it and put in
// the old one's place in one step (pelmo's), where a kill at any moment
// leaves either the old table or the packed one.
#pragma once
#include <cstdint>

#include "db/memo.h"
#include "db/table.h"
#include "host/file_lock.h"
#include "host/file_replace.h"
#include "jobs/job_codes.h"
#include "jobs/progress.h"

// Pack table in place (db_pack_begin, db_pack_step, db_pack_end) with SIGTERM,
// SIGHUP and SIGQUIT held, so that a termination that arrives while records
// move acts once the table is packed: slices of `slice` records with
// progress(context, done, count) after each (progress may be null).  Returns
// the engine's result; the file sees exactly what db_pack does.
int job_pack_in_place(DbTable* table, int32_t slice, JobProgressFn progress, void* context);
// The named step (host/fault.h) of job_pack_in_place after each slice.
constexpr char JOB_STEP_PACK_SLICE[] = "pack: slice moved";

// The checks before job_pack_beside, on table opened from name: the packed
// table takes the place of the file that was opened, so the name must hold
// that very file, reached without a symbolic link (JOB_TABLE_NOT_OWN), in a
// directory that takes a new file (JOB_DIR_NOT_WRITABLE).  JOB_OK with *like
// the identity of that file and *read its stamp as it is read now.  Nothing
// is closed.
int job_pack_check(const char* name, const DbTable* table, HostFileId* like, HostFileStamp* read);
// Build the packed form of table (open, read from name) beside name and put
// it in its place through the pair replacement, the table alone
// (db/pair_replace.h: built as TABLE.replacing, named in the journal, and
// renamed over name; the memo file serves the packed table as it stands):
// the same bytes db_pack would leave in place (the header as it was with the
// new count and today's date, every record whose flag is a space in its old
// order, one 1Ah), the mode, owner and group of like (the file at name,
// host_name_id), forced to the disk before the rename.  A kill at any moment
// leaves the old table or the packed one, and the next program that opens
// the database removes whatever the pack left beside it.  The old table is
// never written; table is left open on the old file, whose exclusive lock
// the caller holds until after the return.  *kept receives the records of the
// packed table.  Just before the rename, name must still hold the file of
// read (its stamp when it was opened) with the same size and modification
// time.
// Returns JOB_OK, or with name as it was and nothing of the pack beside it:
//   - JOB_TABLE_CHANGED when the table was changed or replaced meanwhile;
//   - JOB_TABLE_NOT_REPLACED when the new file cannot be made (its work name
//     or the journal's taken, the directory full), finished or put in place;
//   - JOB_RECORD_FAILED with the engine's result when a record of the old
//     table cannot be read (a table cut short among them) or the new file
//     cannot be written.
JobStop job_pack_beside(const char* name, DbTable* table, const HostFileId& like, const HostFileStamp& read,
                        int32_t* kept);
// The whole pack beside, as pelmo runs it on table and memo opened from name
// (job_open_existing): job_pack_check, then job_pack_beside with SIGTERM,
// SIGHUP and SIGQUIT held until both handles are closed, so that a
// termination that arrives meanwhile acts when the pack is complete or the
// new file removed.  Both handles are closed on return in every case.
// Returns the check's reason (with nothing written) or job_pack_beside's stop.
JobStop job_pack_run_beside(const char* name, DbTable* table, DbMemo* memo, int32_t* kept);
