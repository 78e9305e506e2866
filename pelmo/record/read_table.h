// The opening of a Pelmora table by the commands that only read it (show,
// search): for reading only, with a shared lock held until it is closed, so
// that no writer that locks changes it meanwhile.
#pragma once
#include "db/read_only.h"

// Open path into *t, take the shared lock and check that it is a Pelmora
// table.  Returns 0, or after a message on standard error ("pelmo COMMAND:
// ..."): busy_status when another process holds an exclusive lock on it,
// PELMO_UNUSABLE when it cannot be read or is no Pelmora table.  The table is
// closed after a failure.
// wait_seconds: how long to wait for a lock that another holds (0: not at
// all).
int read_table_open(const char* command, const char* path, DbReadTable* t, int busy_status, double wait_seconds);
