// The work of the two jobs that write a new, empty Pelmora database: create
// (a new name) and delete-all (over an existing database, keeping the five
// captions of its record 1).  Both leave a table of the caption record and
// the help record, and a memo file that holds only the help text, at block 1.
#pragma once
#include <cstddef>

#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "host/file.h"
#include "host/file_lock.h"
#include "host/file_replace.h"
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
// free bytes where the name lies (JOB_NO_DISK_SPACE).  Between the first two
// the journal that a killed create beside (pelmo new) of the name left is
// settled (db/settle.h), as every program that opens a database settles it:
// a create killed before its table had its name is taken back, its new
// files and a memo file it had put at the memo name with them, so that the
// name is free again.  A table at the name is refused before it.
// Returns JOB_OK or the reason of the first that fails.
int job_create_check(char* name);
// The named step (host/fault.h) of job_create_check once every check has
// passed: what the job writes after it must still find the names free.
constexpr char JOB_STEP_CREATE_CHECKED[] = "create: names checked";

// Read record 1 of table and keep FIELD_A to FIELD_E in kept, a double-byte
// character cut by a field boundary turned into a space.  Returns the result
// of the read; when it is not DB_OK, kept is left as it was.
int job_read_captions(DbTable* table, JobCaptions* kept);
// Overwrite record 1 of table with blank name, size, date, time and memo
// fields and the captions of kept.  Returns the result of the write.
int job_write_captions(DbTable* table, const JobCaptions* kept);

// What delete-all read of the old database and holds until it is replaced:
// the files the table name and its memo name held when it checked them, the
// exclusive lock on the table (a descriptor of its own, so that the
// database may be closed while the question is asked and no other program
// changes it meanwhile), and the stamps of both files once they were read,
// which they must still have when the new files take their names.  The lock
// goes with the object.
struct JobOldFiles {
  HostFileId table{}, memo{};
  HostFileGuard lock{-1};  // the old table, exclusively locked; -1 when not held
  HostFileStamp table_read{}, memo_read{};
};
// Delete-all's checks after job_open_existing: the open table and memo file
// are what their names hold, each reached without a symbolic link, and the
// table's directory takes new files (the new database is built beside the
// old one).  JOB_OK with old->table and old->memo filled; else
// JOB_TABLE_NOT_OWN, JOB_DIR_NOT_WRITABLE or JOB_MEMO_NOT_OWN, with both
// closed.
int job_check_old_files(const char* name, DbTable* table, DbMemo* memo, JobOldFiles* old);
// Delete-all's work before its question, as both front ends do it, on table
// and memo opened from name (job_open_existing, for writing: the exclusive
// lock): job_check_old_files into *old, then the captions of record 1 into
// *kept (job_read_captions: *read gets its result, and a failed read leaves
// *kept as it was), then both files closed, after a refusal too, with the
// lock kept in old->lock and both files stamped as the reading left them.
// Returns JOB_OK or job_check_old_files's reason.  After the question,
// job_same_old_files and job_write_new_database.
int job_keep_old_database(const char* name, DbTable* table, DbMemo* memo, JobOldFiles* old, JobCaptions* kept,
                          int* read);
// The named step (host/fault.h) of job_keep_old_database once the captions
// are read and both files closed, the lock still held.
constexpr char JOB_STEP_CAPTIONS_READ[] = "delete-all: captions read";
// The names still hold the files of old, reached without a symbolic link:
// JOB_OK, JOB_TABLE_NOT_OWN or JOB_MEMO_NOT_OWN.
int job_same_old_files(const char* name, const JobOldFiles* old);

// The two ways of create, which its caller chooses.
enum JobCreateWay {
  // In place (Pelmaint's create): the table made at its name, then the memo
  // file at its, then record 1, the help text and record 2 written into
  // them there.  A failure or a kill on the way leaves what was written so
  // far; the job removes nothing.
  JOB_CREATE_IN_PLACE,
  // Beside, put in place whole (pelmo new): both files built beside the
  // names and given them at the end, so that a failure or a kill leaves no
  // database or the whole new one.
  JOB_CREATE_BESIDE,
};

// The named step (host/fault.h) of the in-place create once both files are
// made under their names, empty, before any record is written.
constexpr char JOB_STEP_CREATE_MADE[] = "create: files made in place";

// Write a new, empty database at name: record 1 appended with the default
// captions, then overwritten with the captions of kept (delete-all), the
// help text stored at memo block 1, the help record appended naming it, and
// both files closed.  SIGTERM, SIGHUP and SIGQUIT are held meanwhile: one
// that arrived ends the process when the files are whole.
// Create (the overload with way) writes into a name that job_create_check
// passed.  In place (JOB_CREATE_IN_PLACE): both files made new under their
// names (job_make_pair) and written there.  Stops at the first step that
// fails, writing nothing after it and removing nothing:
//   - the reason of job_make_pair (JOB_TABLE_NOT_MADE; JOB_MEMO_NOT_MADE
//     with the new, empty table left);
//   - JOB_RECORD_FAILED with the engine's result when a record write fails
//     (both files are left open as they are);
//   - JOB_HELP_NOT_STORED when the help text cannot be stored (both closed,
//     the table with its caption record).
// Beside (JOB_CREATE_BESIDE): both files are built beside the names, which
// must still be free, as a new pair (db/pair_replace.h, DB_PAIR_NEW: under
// the work names TABLE.replacing and MEMO.replacing, with the journal that
// names them), forced to the disk, and put in place without replacing
// anything, the memo file first and the table last: a kill at any moment
// leaves no database or the whole new one, never a table without its memo
// file, and whatever it left beside the names the next create or the next
// program that opens the name settles.  Nothing under the names is ever
// written, a symbolic link at one neither followed nor replaced.  Stops at
// the first step that fails, leaving nothing of this job under the names or
// beside them, both files closed:
//   - JOB_TABLE_NOT_REPLACED when the new files cannot be begun (a work
//     name taken, db_pair_blocker; the directory takes no new file),
//     JOB_TABLE_NOT_MADE when another create of the name is at work;
//   - JOB_TABLE_NOT_MADE or JOB_MEMO_NOT_MADE when a new file cannot be
//     written, forced or put in place, a table name or memo name that
//     something took after the checks included;
//   - JOB_RECORD_FAILED with the engine's result when a record write fails;
//   - JOB_HELP_NOT_STORED when the help text cannot be stored.
// With kept (delete-all; never null): the old table and memo file, which
// their names must hold without a symbolic link, are never written.  The new ones are
// built beside them and replace both as one (db/pair_replace.h): a kill at
// any moment leaves the old database or the new one.  A failure before the
// renames leaves the old database as it was and removes the new files
// (JOB_TABLE_NOT_REPLACED for a step of the table or of the replacement,
// JOB_MEMO_NOT_REPLACED for one of the memo file, or JOB_RECORD_FAILED); both
// files are closed afterwards in every case.  The old table is held under an
// exclusive lock to the end: the one old holds since the captions were read,
// or, without one, a lock taken now (waiting up to wait_seconds;
// JOB_TABLE_IN_USE when another program holds a lock on it, JOB_UNSETTLED
// for a journal it cannot settle).  It must be the file of old
// (JOB_TABLE_NOT_REPLACED), and both old files must, just before the
// renames, still have the size and time of old's stamps (or, without old, of
// the moment the lock was taken): JOB_TABLE_CHANGED when a writer that takes
// no lock wrote them meanwhile.
JobStop job_write_new_database(const char* name, JobCreateWay way, DbTable* table, DbMemo* memo);
JobStop job_write_new_database(const char* name, const JobCaptions* kept, DbTable* table, DbMemo* memo,
                               const JobOldFiles* old = nullptr, double wait_seconds = 0);
// Why deleted: a create says which way it writes.
JobStop job_write_new_database(const char* name, std::nullptr_t, DbTable* table, DbMemo* memo,
                               const JobOldFiles* old = nullptr, double wait_seconds = 0) = delete;
