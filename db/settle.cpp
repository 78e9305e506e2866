/*
 * Opens a table under its lock and lets a caller have it only once a journal left beside it is
 * dealt with. db_lock_table locks the table, then calls db_settle, which takes the journal and
 * passes it to settle_taken; the journal's first line picks the routine that does the work. The
 * table stays locked meanwhile, and the open starts over when its path no longer names the locked
 * file.
 */
#include "db/settle.h"

#include <cerrno>
#include <cstring>

#include "db/journal.h"
#include "db/journal_kinds.h"
#include "host/clock.h"
#include "host/fault.h"
#include "host/file.h"

namespace {

// How often the table is opened again when its name moved while its journal
// was settled.
constexpr int OPEN_TRIES = 4;

DbSettle settle_taken(const char* table_name, DbJournalLeft* left, std::string* why) {
  // A journal without a kind: the job was stopped while it made it, before
  // anything else.
  if (left->lines.empty()) return DB_SETTLE_DONE;
  const std::string& kind = left->lines[0];
  if (kind.compare(0, 5, "pair ") == 0) return db_pair_settle(table_name, *left, why);
  if (kind.compare(0, 5, "edit ") == 0) return db_edit_settle(table_name, *left, why);
  *why = "its journal is of a kind this program does not know";
  return DB_SETTLE_CANNOT;
}

}  // namespace

DbSettle db_settle(const char* table_name, double wait_seconds, std::string* why) {
  std::string reason;
  DbJournalLeft left;
  DbSettle result = DB_SETTLE_CANNOT;
  switch (db_journal_take(table_name, wait_seconds, &left)) {
    case DB_JOURNAL_NONE: return DB_SETTLE_NONE;
    case DB_JOURNAL_HELD: return DB_SETTLE_HELD;
    case DB_JOURNAL_LOCKED_OUT:
      reason = std::string("a job that was stopped left its journal, which this program may not write") +
               (left.error ? std::string(" (") + std::strerror(left.error) + ")" : std::string()) +
               ", so it cannot finish that job";
      break;
    case DB_JOURNAL_STRANGE: reason = "a file that is no journal of this system lies at its journal's name"; break;
    case DB_JOURNAL_OPEN:
      result = settle_taken(table_name, &left, &reason);
      // Only a finished job gives up its journal as settled; after any other result it is left, so
      // a later open can try again.
      if (result == DB_SETTLE_DONE) {
        db_journal_settled(&left);
      } else {
        db_journal_leave(&left);
      }
      break;
  }
  // The other results leave the caller's string untouched.
  if (result == DB_SETTLE_CANNOT && why) *why = reason;
  return result;
}

int db_lock_table(const char* path, HostLockOpen how, HostLockKind kind, double wait_seconds, DbLockOutcome* out) {
  *out = DbLockOutcome{};
  // One deadline covers all the tries, so a second open waits only for what remains; a negative
  // wait counts as none.
  const double until = host_seconds() + (wait_seconds > 0 ? wait_seconds : 0);
  for (int tries = 0; tries < OPEN_TRIES; ++tries) {
    const double left = until - host_seconds();
    const double wait = left > 0 ? left : 0;
    const int fd = host_open_locked(path, how, kind, wait, &out->lock);
    if (fd < 0) {
      if (out->lock == HOST_LOCK_FAILED && errno == ENOENT) {
        db_settle(path, 0, nullptr);
        // Settling may have changed errno, and the caller is to see that the name does not exist,
        // whatever the settling came to.
        errno = ENOENT;
      }
      return -1;
    }
    // The guard closes the table on each way out of this pass, the next try included, unless
    // release hands the descriptor to the caller.
    HostFileGuard opened(fd);
    std::string why;
    switch (db_settle(path, wait, &why)) {
      case DB_SETTLE_NONE: fault_step(DB_STEP_TABLE_LOCKED); return opened.release();
      case DB_SETTLE_DONE:
        // Why the look again: a new database taken back leaves no table.
        if (host_lock_named(fd, path, kind, 0) == HOST_LOCK_TAKEN) {
          fault_step(DB_STEP_TABLE_LOCKED);
          return opened.release();
        }
        continue;
      case DB_SETTLE_HELD: out->lock = HOST_LOCK_BUSY; return -1;
      case DB_SETTLE_CANNOT:
        out->lock = HOST_LOCK_FAILED;
        out->unsettled = true;
        out->why = why;
        errno = EAGAIN;
        return -1;
    }
  }
  // The table's name moved on every try, which the caller sees as a table in use.
  out->lock = HOST_LOCK_BUSY;
  return -1;
}
