// Opening a Pelmora table together with its memo file.
#pragma once
#include "db/memo.h"
#include "db/table.h"

// Close table, then memo, each only when it is open; either may be null.
// Returns DB_OK, or the first failing result of the closes it made.
int job_close_pair(DbTable* table, DbMemo* memo);

// A table and its memo file for the life of a scope: job_close_pair when it
// goes, on every way out of the scope, unless release() left both to the
// caller first.  A table whose db_close by hand failed on its header rewrite
// is still open, and is closed again then.
struct JobPairGuard {
  DbTable* table;
  DbMemo* memo;
  JobPairGuard(DbTable* t, DbMemo* m) : table(t), memo(m) {}
  ~JobPairGuard() { job_close_pair(table, memo); }
  // Both handles stay open: the caller (or the one it returns them to) owns them.
  void release() {
    table = nullptr;
    memo = nullptr;
  }
  JobPairGuard(const JobPairGuard&) = delete;
  JobPairGuard& operator=(const JobPairGuard&) = delete;
};

// How a job treats the existing table it opens: by the engine's rules
// (Pelmaint: a header of day 0 is rewritten when the table is closed), or
// never changed through this handle, whether the job refuses it, only reads
// it or builds its result elsewhere (pelmo).
enum JobAccess { JOB_ENGINE_RULES, JOB_UNCHANGED };

// What a job does with an existing table, and so the lock it holds on it for
// as long as it has it open (host/file_lock.h; the memo file goes with its
// table and takes no lock of its own).
enum JobTableUse {
  // Only read (the source of a copy): a shared lock.  Opened for reading and
  // writing all the same, as the engine opens every table.
  JOB_TABLE_READ,
  // Written, in place or replaced by a new file: an exclusive lock.  Only a
  // regular file reached without a symbolic link is opened; anything else
  // is refused as a table that does not open, and never opened through.
  JOB_TABLE_WRITE,
};

// Open name into table and its memo file (the name with its last character
// replaced by T) into memo, with the lock of use on the table (waiting up to
// wait_seconds for it).  Returns JOB_OK with both open, or with both closed
// JOB_TABLE_IN_USE (another program holds a lock that conflicts),
// JOB_TABLE_NOT_OPENED (the table does not open, or is no regular file of
// its own name for JOB_TABLE_WRITE), JOB_NOT_PELMORA (its record length is
// not 194) or JOB_MEMO_NOT_OPENED (the memo file does not open).
int job_open_pair(const char* name, DbTable* table, DbMemo* memo, JobTableUse use = JOB_TABLE_WRITE,
                  double wait_seconds = 0, JobAccess access = JOB_ENGINE_RULES);
// Create name as an empty Pelmora table and its memo file as an empty memo
// file, each made new (a name that exists, a symbolic link included, is
// never reached), and keep both open into table and memo through the
// descriptors they were made with.  Returns JOB_OK, or JOB_TABLE_NOT_MADE when
// the table cannot be made, JOB_MEMO_NOT_MADE when the memo file cannot be
// made (the new table stays).
// The files are made with the permission bits table_mode and memo_mode,
// less the umask.
int job_make_pair(const char* name, DbTable* table, DbMemo* memo, int table_mode = 0666, int memo_mode = 0666);
// As job_make_pair, into two new, empty files the caller made (fd for the
// table, memo_fd for the memo file, both open for reading and writing): on
// JOB_OK the handles own them; on a failure both descriptors are closed.
int job_make_pair_fds(int fd, int memo_fd, DbTable* table, DbMemo* memo);
// The checks of the jobs that work on an existing database (pack,
// delete-all, and the source of the copy), in this order: the table-name
// checks of an existing table, then job_open_pair with use and wait_seconds.
// Returns JOB_OK with both open, or the reason of the first check that fails
// with both closed.
int job_open_existing(const char* name, DbTable* table, DbMemo* memo, JobTableUse use = JOB_TABLE_WRITE,
                      double wait_seconds = 0, JobAccess access = JOB_ENGINE_RULES);
