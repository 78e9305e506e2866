// Opening a Pelmora table together with its memo file.
#pragma once
#include "db/memo.h"
#include "db/table.h"

// Open name into table and its memo file (the name with its last character
// replaced by T) into memo.  Returns JOB_OK with both open, or with both
// closed JOB_TABLE_NOT_OPENED (the table does not open), JOB_NOT_PELMORA (its
// record length is not 194) or JOB_MEMO_NOT_OPENED (the memo file does not
// open).
int job_open_pair(const char* name, DbTable* table, DbMemo* memo);
// Create name as an empty Pelmora table and its memo file as an empty memo
// file, each made new (a name that exists, a symbolic link included, is
// never reached), and keep both open into table and memo through the
// descriptors they were made with.  Returns JOB_OK, or JOB_TABLE_NOT_MADE when
// the table cannot be made, JOB_MEMO_NOT_MADE when the memo file cannot be
// made (the new table stays).
int job_make_pair(const char* name, DbTable* table, DbMemo* memo);
// The checks of the jobs that work on an existing database (pack,
// delete-all, and the source of the copy), in this order: the table-name
// checks of an existing table, then job_open_pair.  Returns JOB_OK with both
// open, or the reason of the first check that fails with both closed.
int job_open_existing(const char* name, DbTable* table, DbMemo* memo);
