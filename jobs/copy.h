// The work of the compacting copy: an existing database copied into a new one
// without its deletion-marked records, the new memo file holding only the
// texts of the copied records, one after the other from block 1.
#pragma once
#include <cstdint>

#include "db/memo.h"
#include "db/table.h"
#include "jobs/job_codes.h"
#include "jobs/open_pair.h"
#include "jobs/progress.h"

// Room the copy needs besides the two source files, on the target's file
// system and, for the work file, in the current directory.
constexpr int32_t COPY_SPARE_BYTES = 120000;
// The work file every memo text passes through; a name without a directory,
// so it lies in the current directory.
extern const char COPY_WORK_FILE[];

// The checks of the source: those of job_open_existing for reading (a
// shared lock, waiting up to wait_seconds for it), and both files closed
// again (opening only tests that the source is a Pelmora database).
// Returns JOB_OK or the code of the first check that fails.
int job_copy_check_source(const char* source, DbTable* table, DbMemo* memo, double wait_seconds = 0,
                          JobAccess access = JOB_ENGINE_RULES);
// The checks of the target, after the source has passed, in this order: the
// table-name checks of a new table, the journal of a copy killed at the
// target's names settled (db_settle), its memo name free, more than the two
// source files and COPY_SPARE_BYTES free where the target lies, and more than
// COPY_SPARE_BYTES free in the current directory (JOB_NO_DISK_SPACE), and the
// work file writable there without making it (JOB_WORK_FILE_UNWRITABLE: a plain file
// of one name that this process may write, or no file and a directory that
// takes a new one).  Returns JOB_OK or the code of the first that fails.
// Without named_work_file (a copy whose work file has no name) the last two
// are not made.
int job_copy_check_target(const char* source, char* target, bool named_work_file = true);
// Make the empty target files and open them into target_table and
// target_memo (job_make_pair), then open the source into table and memo
// (job_open_pair for reading: a shared lock, waiting up to wait_seconds), and
// take the source's record count into *count.  The target table is held
// under an exclusive lock from the moment it is made, and both target files
// get the permission bits of the source's files (read and write bits only),
// less the umask.  Returns JOB_OK, the
// reason of the step that failed, or JOB_NO_FILE_RECORDS when the source
// holds 2 records or fewer.  Whatever was opened stays open; the target
// files made stay on disk.
// job_copy_open_source is the second half alone, for a caller that made
// the target files itself (job_make_pair_fds).
int job_copy_open_source(const char* source, DbTable* table, DbMemo* memo, int32_t* count, double wait_seconds,
                         JobAccess access);
int job_copy_open(const char* source, const char* target, DbTable* table, DbMemo* memo, DbTable* target_table,
                  DbMemo* target_memo, int32_t* count, double wait_seconds = 0, JobAccess access = JOB_ENGINE_RULES);

// The record loop of a copy, run in steps so that a screen can show how far
// it is between them.  Plain data: the caller owns the four handles.
struct CopyRun {
  DbTable* source;
  DbMemo* source_memo;
  DbTable* target;
  DbMemo* target_memo;
  int32_t count;   // records of the source, as taken when the copy opened
  int32_t next;    // the next source record to read (from 1)
  int32_t copied;  // records appended to the target
  int work_fd;     // the open work file, -1 when closed
  JobStop stop;    // where the copy stopped, once job_copy_step says so
};

enum CopyStatus { COPY_MORE, COPY_DONE, COPY_STOPPED };

// Prepare run over the four open handles for count source records (as
// job_copy_open gave them) and open the work file (dbt_work_open: a name
// that is no plain file of its own stops the copy before anything is
// copied, and stays as it was) under an exclusive lock for the whole copy.
// With unnamed_beside the work file is instead a file without a name in the
// directory of that path (host_file_anonymous), which no other program can
// reach and which is gone after the copy; the files the copy makes are the
// same.  Returns JOB_OK, or with run->stop filled JOB_WORK_FILE_UNWRITABLE
// (it does not open) or JOB_WORK_FILE_IN_USE (another copy holds its lock).
int job_copy_begin(CopyRun* run, DbTable* source, DbMemo* source_memo, DbTable* target, DbMemo* target_memo,
                   int32_t count, const char* unnamed_beside = nullptr);
// Copy up to `records` more source records: record 1 byte for byte first,
// then every record from 2 to count whose flag is not the asterisk, each with
// its memo text exported to the work file, imported at the end of the target
// memo file and its SOURCELIST renumbered to the new block.  Returns
// COPY_MORE while records are left, COPY_DONE after the last one (the work
// file closed, holding the last text copied), or COPY_STOPPED with run->stop:
//   - JOB_RECORD_FAILED with the engine's result when a source record cannot
//     be read (the work file stays open);
//   - JOB_TRANSFER_FAILED with the engine's result (in stop.record) when a
//     transfer failed (export, import, append into the target or the work
//     file's close), nothing written for that record after the failing step,
//     the work file closed;
//   - JOB_TERMINATED, the work file closed, when a termination signal is
//     held (host_hold_termination) once a record has been written.
int job_copy_step(CopyRun* run, int32_t records);
// job_copy_step in slices of `slice` records until the copy is done or
// stopped, with progress(context, done, count) after each slice (progress
// may be null).  Returns COPY_DONE or COPY_STOPPED (run->stop says why).
int job_copy_all(CopyRun* run, int32_t slice, JobProgressFn progress, void* context);
// The named step (host/fault.h) of job_copy_all after each slice.
constexpr char JOB_STEP_COPY_SLICE[] = "copy: slice copied";
// How a whole copy (job_copy_run) ended.
struct CopyOutcome {
  int code = JOB_OK;          // job_copy_open's reason; when not JOB_OK no record was copied
  int status = COPY_STOPPED;  // COPY_DONE or COPY_STOPPED
  JobStop stop;               // with COPY_STOPPED after an open that passed: why
  int32_t count = 0;          // the source's records (job_copy_open)
  int32_t next = 0;           // the next source record that was to be read
  int closed = DB_OK;         // with COPY_DONE: the first failing result of closing the target
  int forced = DB_OK;         // job_copy_run_beside with COPY_DONE: DB_ERR_IO when the target's
                              // files could not be forced to the disk before their names
  bool placed = false;        // job_copy_run_beside: the target has its names
};

// The whole copy, as both front ends run it: with SIGTERM, SIGHUP and SIGQUIT
// held, job_copy_open (wait_seconds for its lock), job_copy_begin, job_copy_step in slices of `slice`
// records with progress(context, done, count) after each (progress may be
// null), and then either all four handles closed (COPY_DONE) or, when a
// termination is pending, the target removed (job_copy_remove_target); the
// termination is released last, so a pending one ends the process only
// after that (a caller's own hold around the call holds it longer).  After
// any other stop the handles stay as they are.
// With unnamed_beside the work file is one without a name (job_copy_begin).
CopyOutcome job_copy_run(const char* source, const char* target, DbTable* table, DbMemo* memo, DbTable* target_table,
                         DbMemo* target_memo, int32_t slice, JobProgressFn progress, void* context,
                         double wait_seconds = 0, const char* unnamed_beside = nullptr);

// The whole copy as pelmo runs it: as job_copy_run, with SIGINT held too,
// but the two target files are made beside target and its memo name as a
// new pair (db/pair_replace.h, DB_PAIR_NEW: TABLE.replacing and
// MEMO.replacing, with the journal that names them; when they cannot be
// begun JOB_TABLE_NOT_REPLACED, or JOB_TABLE_NOT_MADE when another copy into
// the name is at work), the source is opened as JOB_UNCHANGED, and only a
// copy that is done and closed gets the names (the memo file first, never
// over a name that appeared meanwhile: then out.placed stays false).
// Whatever stops the copy short of that (a refusal after the files were
// made, a failure, a termination) removes every file it made; a kill leaves
// no target or the whole one, and what it left beside the names the next
// program that opens target settles (job_copy_check_target does).  Before
// the names are given, both files, their bytes and permission bits, and the
// journal are forced to the disk (a sync the system cannot confirm is a
// failure: out.forced), and after them the directory's entries, so that a
// copy reported done is still there after a power cut.  The texts pass through a work
// file without a name beside target (no PELMO.$WK is used or made), and the
// two target files get the permission bits of the source's files, less the
// umask; all four handles are closed on return.
CopyOutcome job_copy_run_beside(const char* source, const char* target, DbTable* table, DbMemo* memo,
                                DbTable* target_table, DbMemo* target_memo, int32_t slice, JobProgressFn progress,
                                void* context, double wait_seconds = 0);

// Remove the target table and memo file that job_copy_open made, when their
// names still hold the files open in target_table and target_memo, and close
// both: a copy broken off leaves no partial database that would read as a
// valid one.
void job_copy_remove_target(const char* target, DbTable* target_table, DbMemo* target_memo);
