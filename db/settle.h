// Settling what a stopped job left, and the opening of a table that does it
// first.  A job that changes a database in more than one step keeps a
// journal beside it (db/journal.h); one that was killed leaves it, and every
// program that opens the database settles it before it reads a byte:
// pelmo's commands, Pelmaint's jobs, PELMOTXT, readers and writers alike,
// through db_lock_table.  A program that only reads settles it too: the
// journal says what the database is, and what it says is made so (a pair
// replacement finished or taken back, db/pair_replace.h).  A program that
// may not write the directory or the journal cannot settle it, and refuses
// the database with the reason rather than read half of a change.
//
// Paths are in the encoding the file layer is set to (host_paths_are_sjis).
#pragma once
#include <string>

#include "host/file_lock.h"

enum DbSettle {
  DB_SETTLE_NONE,    // no journal: nothing was left
  DB_SETTLE_DONE,    // a journal was settled and removed: the database is whole
  DB_SETTLE_HELD,    // another program holds the journal: a job at work on the
                     // database, or another program settling it
  DB_SETTLE_CANNOT,  // a journal that this program cannot settle; *why says why
};

// Settle the journal of the table at table_name, when there is one that no
// program holds (waiting up to wait_seconds for one that is held).  why
// (may be null) gets the reason of DB_SETTLE_CANNOT, in words that follow
// the table's name and name no file: "its journal belongs to another user
// than the table".
DbSettle db_settle(const char* table_name, double wait_seconds, std::string* why);

// How db_lock_table came out.
struct DbLockOutcome {
  HostLockResult lock = HOST_LOCK_FAILED;  // as host_open_locked; TAKEN with a
                                           // descriptor returned
  bool unsettled = false;                  // a journal was left that this program cannot
                                           // settle (lock is then HOST_LOCK_FAILED)
  std::string why;                         // with unsettled: why (db_settle)
};

// Open the table at path as how says under the lock of kind
// (host_open_locked, waiting up to wait_seconds), then settle its journal
// (db_settle) before anything of the database is read.  Returns the
// descriptor with out->lock HOST_LOCK_TAKEN; or -1 with nothing open and
// out->lock HOST_LOCK_BUSY (another holds the table or its journal),
// HOST_LOCK_FAILED (errno from the open, ENOENT for a name that does not
// exist) or out->unsettled.  The journal of a table whose name does not
// exist is settled all the same (a new database stopped before its table
// had its name leaves its new files there), and the open fails with ENOENT.
int db_lock_table(const char* path, HostLockOpen how, HostLockKind kind, double wait_seconds, DbLockOutcome* out);
// The named step (host/fault.h) of db_lock_table when it returns a table
// open under its lock and settled: the work of the program on it begins.
constexpr char DB_STEP_TABLE_LOCKED[] = "table: locked";
