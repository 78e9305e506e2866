// The settling of each kind of journal (db/journal.h), for db_settle: one
// function a kind, given the journal taken (open, locked, its lines read,
// the first naming the kind).  Each returns DB_SETTLE_DONE when the database
// is whole again (the journal is then removed by db_settle), or
// DB_SETTLE_CANNOT with *why, the journal left as it is.
#pragma once
#include <string>

#include "db/journal.h"
#include "db/settle.h"

// "pair replace", "pair new" (db/pair_replace.h).
DbSettle db_pair_settle(const char* table_name, const DbJournalLeft& left, std::string* why);
// "edit" (db/edit_journal.h).
DbSettle db_edit_settle(const char* table_name, const DbJournalLeft& left, std::string* why);
