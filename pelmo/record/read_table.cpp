/*
 * Opens a table under a lock, and its memo file if wanted, and turns each failure into an exit
 * status and a sentence. read_table_open and read_memo_open hand that sentence back in *why, while
 * read_db_open runs them in this order and prints it to stderr. A memo file that cannot be opened
 * leaves the table open in db, for read_db_close to release.
 */
#include "pelmo/record/read_table.h"

#include <cerrno>
#include <cstdio>

#include "db/journal.h"
#include "db/memo.h"
#include "host/error_reason.h"
#include "pelmo/cli/commands.h"
#include "pelmo/record/layout_check.h"

std::string read_table_unsettled_why(const char* path, const std::string& why) {
  return std::string(path) + ": " + why + " (" + path + DB_JOURNAL_SUFFIX + "); nothing was done";
}

void read_db_close(ReadDb* db) {
  dbt_close_read(&db->memo);
  db_close_read(&db->table);
}

int read_table_open(const char* path, ReadTableKind kind, double wait_seconds, ReadDb* db, std::string* why) {
  DbLockOutcome lock;
  // Why no loop here: the locked open opens the name again when a writer
  // renamed a new table over it between the open and the lock, and settles
  // the journal a killed job left (db/settle.h).
  const int got = db_open_read_locked(path, &db->table, wait_seconds, &lock);
  // Asked before the lock and errno cases, since lock.why already holds the reason and the message
  // must name the journal.
  if (got != DB_OK && lock.unsettled) {
    *why = read_table_unsettled_why(path, lock.why);
    return PELMO_UNUSABLE;
  }
  if (got != DB_OK && lock.lock == HOST_LOCK_BUSY) {
    *why = std::string(path) + " is in use by another process";
    return PELMO_IN_USE;
  }
  // A file that is too short is no system error, so errno would not explain it and it gets words
  // of its own.
  if (got != DB_OK) {
    *why = std::string(path) +
           (got == DB_ERR_EOF ? ": is shorter than a table header" : ": cannot be read: " + host_error_reason(errno));
    return PELMO_UNUSABLE;
  }
  // With another kind the layout is not looked at, and a table of different fields opens too.
  if (kind == READ_PELMORA) {
    if (const std::string mismatch = layout_mismatch(db->table); !mismatch.empty()) {
      db_close_read(&db->table);
      *why = std::string(path) + ": is no Pelmora table: " + mismatch;
      return PELMO_UNUSABLE;
    }
  }
  return 0;
}

int read_memo_open(const char* path, ReadDb* db, std::string* why) {
  // The messages below name this derived path, not the table's, since that is the file that
  // failed.
  const std::string memo = name_memo_of(path);
  const int got = dbt_open_read(memo.c_str(), &db->memo);
  if (got == DB_OK) return 0;
  *why = memo + (got == DB_ERR_EOF ? ": is shorter than a memo header"
                                   : ": the memo file cannot be read: " + host_error_reason(errno));
  return PELMO_UNUSABLE;
}

int read_db_open(const char* command, const char* path, double wait_seconds, bool with_memo, ReadDb* db,
                 const char* memo_hint) {
  std::string why;
  int status = read_table_open(path, READ_PELMORA, wait_seconds, db, &why);
  // The hint is added only when the memo file fails, not the table; it must not be null then, as
  // += reads it.
  if (status == 0 && with_memo && (status = read_memo_open(path, db, &why)) != 0) why += memo_hint;
  if (status != 0) std::fprintf(stderr, "pelmo %s: %s\n", command, why.c_str());
  return status;
}
