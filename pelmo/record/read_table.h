// The opening of a Pelmora database by the commands that only read it
// (check, export, show, search, memo without an option): the table for
// reading only, with a shared lock held until it is closed, so that no
// writer that locks changes it meanwhile, and its memo file when asked for.
// One handle owns both, and one set of messages says why a database cannot
// be read, whichever command reads it:
//   NAME is in use by another process               (PELMO_IN_USE)
//   NAME: cannot be read: REASON                     (PELMO_UNUSABLE, so all below)
//   NAME: is shorter than a table header
//   NAME: is no Pelmora table: WHAT
//   NAME: WHY (NAME.journal); nothing was done       a journal a killed job
//                                                    left that this program
//                                                    cannot settle
//   MEMO: the memo file cannot be read: REASON
//   MEMO: is shorter than a memo header
#pragma once
#include <string>

#include "db/read_only.h"

// Close what is open of db (the memo file first); may be called again.
struct ReadDb;
void read_db_close(ReadDb* db);

// A table and its memo file open for reading; the destructor closes what is
// open, the memo file first.
struct ReadDb {
  DbReadTable table{};  // fd -1: not open
  DbReadMemo memo;      // fd -1: not open
  ReadDb() { table.fd = -1; }
  ~ReadDb() { read_db_close(this); }
  ReadDb(const ReadDb&) = delete;
  ReadDb& operator=(const ReadDb&) = delete;
};

// Which tables read_table_open takes.
enum ReadTableKind {
  READ_PELMORA,    // a Pelmora table by all its header says (layout_mismatch)
  READ_ANY_TABLE,  // any table with a whole header (the check judges it itself)
};

// Open path as db->table for reading under the shared lock, waiting up to
// wait_seconds for a writer's lock.  Returns 0, or PELMO_IN_USE or
// PELMO_UNUSABLE with *why one of the messages above (nothing open then).
// Pre: db has nothing open.
int read_table_open(const char* path, ReadTableKind kind, double wait_seconds, ReadDb* db, std::string* why);
// The words of a database whose journal a killed job left and this program
// cannot settle (db/settle.h; why in its words; path as the file layer takes
// it, never converted): "NAME: WHY (NAME.journal); nothing was done".  For
// the writers too, whose opening the table is their own.
std::string read_table_unsettled_why(const char* path, const std::string& why);
// Open the memo file of the table path as db->memo.  Returns 0, or
// PELMO_UNUSABLE with *why one of the memo file's messages above.
int read_memo_open(const char* path, ReadDb* db, std::string* why);

// Both (the memo file only when with_memo), the table a Pelmora table; a
// failure is printed as "pelmo COMMAND: WHY" on standard error, a memo
// file's followed by memo_hint (" (--no-memo exports without it)").
// Returns 0 or the status of read_table_open and read_memo_open.
int read_db_open(const char* command, const char* path, double wait_seconds, bool with_memo, ReadDb* db,
                 const char* memo_hint = "");
