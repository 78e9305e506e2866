// The repair run: open, plan, build beside, check, put in place.
#include "pelmo/repair/repair.h"

#include <cerrno>
#include <string>

#include "db/journal.h"
#include "db/memo.h"
#include "db/pair_replace.h"
#include "db/read_only.h"
#include "host/error_reason.h"
#include "host/fault.h"
#include "host/file.h"
#include "host/file_lock.h"
#include "host/file_replace.h"
#include "host/signals.h"
#include "pelmo/read/check.h"
#include "pelmo/record/layout_check.h"
#include "pelmo/record/read_table.h"
#include "pelmo/repair/repair_build.h"

const char REPAIR_KEPT_SUFFIX[] = ".kept";

namespace {

// The old database, open for reading, closed (the memo file first) when the
// run ends.
struct Old {
  DbReadTable table{};
  DbReadMemo memo;
  std::string memo_name;
  HostFileStamp table_stamp{}, memo_stamp{};
  HostFileId table_id{}, memo_id{};
  Old() { table.fd = -1; }
  ~Old() {
    dbt_close_read(&memo);
    db_close_read(&table);
  }
  Old(const Old&) = delete;
  Old& operator=(const Old&) = delete;
};

bool stop(RepairOutcome* out, int status, const std::string& why) {
  out->status = status;
  out->why = why;
  return false;
}

// Open the table with the lock the run needs, make sure it is a Pelmora
// table (a damaged header counts as one when it names the Pelmora fields),
// open its memo file, and for a repair in place make sure both names hold
// the files opened and their directory takes new files.
bool open_old(const RepairRequest& rq, bool in_place, Old* old, RepairOutcome* out) {
  DbLockOutcome lock;
  const int fd = db_lock_table(rq.name, in_place ? HOST_OPEN_IN_PLACE : HOST_OPEN_READING,
                               in_place ? HOST_LOCK_EXCLUSIVE : HOST_LOCK_SHARED, rq.wait_seconds, &lock);
  // Why before anything else: a journal that a killed job left says what the
  // database is, and one that cannot be settled leaves nothing to repair yet.
  if (fd < 0 && lock.unsettled)
    return stop(out, REPAIR_UNUSABLE, lock.why + " (" + std::string(rq.given) + DB_JOURNAL_SUFFIX + ")");
  if (fd < 0 && lock.lock == HOST_LOCK_BUSY) {
    out->in_use = true;
    return stop(out, REPAIR_REFUSED, "is in use by another process");
  }
  if (fd < 0) {
    const int error = errno;
    if (in_place && (error == ELOOP || error == EISDIR || error == EINVAL))
      return stop(out, REPAIR_UNUSABLE,
                  "not a regular file of its own name (repair the file a symbolic link names, or write the repaired "
                  "database elsewhere with -o)");
    if (in_place && (error == EACCES || error == EPERM || error == EROFS))
      return stop(
          out, REPAIR_UNUSABLE,
          "cannot be opened for writing: " + host_error_reason(error) + " (-o writes the repaired database elsewhere)");
    return stop(out, REPAIR_UNUSABLE, "cannot be read: " + host_error_reason(error));
  }
  const int opened = db_open_read_fd(fd, &old->table);
  if (opened != DB_OK) {
    return stop(
        out, REPAIR_UNUSABLE,
        opened == DB_ERR_EOF ? "is shorter than a table header" : "cannot be read: " + host_error_reason(errno));
  }
  const std::string mismatch = layout_mismatch(old->table);
  if (!mismatch.empty() && !repair_header_is_pelmora(old->table)) {
    out->not_pelmora = mismatch;
    return stop(out, REPAIR_UNUSABLE, "is no Pelmora table: " + mismatch);
  }
  old->memo_name = name_memo_of(rq.name);
  const int memo = dbt_open_read(old->memo_name.c_str(), &old->memo);
  if (memo != DB_OK) {
    const std::string shown = name_memo_of(rq.given);
    return stop(out, REPAIR_UNUSABLE,
                memo == DB_ERR_EOF ? "its memo file " + shown + " is shorter than a memo header"
                                   : "its memo file " + shown + " cannot be read: " + host_error_reason(errno));
  }
  if (!host_file_stamp(old->table.fd, &old->table_stamp) || !host_file_stamp(old->memo.fd, &old->memo_stamp) ||
      !host_fd_id(old->table.fd, &old->table_id) || !host_fd_id(old->memo.fd, &old->memo_id))
    return stop(out, REPAIR_UNUSABLE, "its files cannot be looked at");
  if (!in_place) return true;
  if (!host_fd_is_name(old->table.fd, rq.name))
    return stop(out, REPAIR_UNUSABLE, "not a regular file of its own name (it was replaced while it was opened)");
  if (!host_fd_is_name(old->memo.fd, old->memo_name.c_str()))
    return stop(
        out, REPAIR_UNUSABLE,
        "its memo file " + name_memo_of(rq.given) +
            " is no regular file of its own name (a symbolic link?); -o writes the repaired database elsewhere");
  if (!host_dir_writable(rq.name))
    return stop(out, REPAIR_REFUSED,
                "its directory takes no new file, so the repaired files cannot be built beside it");
  return true;
}

// Check the new database before it gets its names: the new files where they
// were made, the old ones where they are kept.  False with *why when it is
// not sound.
bool check_new(Old* old, const HostReplace* table, const HostReplace* memo, std::string* why) {
  ReadDb built;  // the new files, read back; closed on return
  DbReadTable& t = built.table;
  DbReadMemo& m = built.memo;
  const DbReadTable* tp = &old->table;
  DbReadMemo* mp = &old->memo;
  HostFileId id{};
  bool ok = true;
  if (table) {
    ok = db_open_read(table->name.c_str(), &t) == DB_OK && host_fd_id(t.fd, &id) && host_same_file(id, table->made);
    tp = &t;
  }
  if (ok && memo) {
    ok = dbt_open_read(memo->name.c_str(), &m) == DB_OK && host_fd_id(m.fd, &id) && host_same_file(id, memo->made);
    mp = &m;
  }
  CheckReport report;
  std::string read_why;
  const int status = ok ? check_open_database(*tp, mp, &report, &read_why) : CHECK_UNREADABLE;
  read_db_close(&built);
  if (status == CHECK_SOUND) return true;
  if (status == CHECK_UNREADABLE) {
    *why = "the repaired files could not be read back; nothing was changed";
  } else {
    const CheckProblem& p = report.problems.empty() ? CheckProblem{CHECK_KIND_COUNT, 0, -1, 0, 0} : report.problems[0];
    *why = "the repaired database would not be sound (" + std::to_string(report.problems.size() + report.unlisted) +
           " problems, the first: " + (p.record > 0 ? "record " + std::to_string(p.record) + ": " : "") +
           check_problem_text(p) + "); nothing was changed";
  }
  return false;
}

// The files replaced as one (db/pair_replace.h): ended, the new files and
// the kept file removed unless they were put in place, when the run ends.
struct Pair {
  DbPairReplace p;
  bool begun = false;
  Pair() = default;
  ~Pair() {
    if (!begun) return;
    for (HostReplace* r : {&p.table, &p.memo, &p.with}) {
      if (r->fd >= 0) host_file_close(r->fd);
      r->fd = -1;
    }
    db_pair_end(&p);
  }
  Pair(const Pair&) = delete;
  Pair& operator=(const Pair&) = delete;
};

// Write a new file made beside its name through write(r->fd), and close
// that descriptor (the replacement keeps its own, and a lock with it).
template <typename Write>
bool write_new(HostReplace* r, Write write) {
  const bool written = write(r->fd);
  const int fd = r->fd;
  r->fd = -1;
  return host_file_close(fd) == 0 && written;
}

}  // namespace

void repair_database(const RepairRequest& rq, RepairOutcome* out) {
  *out = RepairOutcome{};
  const bool in_place = !rq.output && !rq.dry_run;
  Old old;
  if (!open_old(rq, in_place, &old, out)) return;
  RepairPlan& plan = out->plan;
  switch (repair_plan(old.table, &old.memo, host_today(), &plan)) {
    case REPAIR_PLAN_MADE: break;
    case REPAIR_PLAN_UNREADABLE: stop(out, REPAIR_UNUSABLE, "a read of the table or its memo file failed"); return;
    case REPAIR_PLAN_TOO_LARGE:
      stop(out, REPAIR_FAILED, "not repaired: the memo file would need more blocks than a memo file can number");
      return;
  }
  if (rq.dry_run || (!rq.output && plan.changes.empty())) {
    out->status = plan.changes.empty() ? REPAIR_SOUND : REPAIR_LISTED;
    return;
  }
  const std::string target = rq.output ? rq.output : rq.name;
  const bool make_table = rq.output || plan.table_changes;
  const bool make_memo = rq.output || plan.memo_changes;
  const char* as_was = rq.output ? "" : ", the database is as it was";
  const int64_t need = (make_table ? plan.table_size : 0) + (make_memo ? plan.memo_size : 0) +
                       (plan.kept.empty() ? 0 : plan.kept_bytes + 512 * static_cast<int64_t>(plan.kept.size() + 1));
  const int64_t free_bytes = host_free_bytes(target.c_str());
  if (free_bytes >= 0 && free_bytes <= need) {
    stop(out, REPAIR_FAILED,
         std::string("not repaired") + as_was + ": not enough free disk space: the repair writes " +
             std::to_string(need) + " bytes, " + std::to_string(free_bytes) + " are free");
    return;
  }
  // Held from the first file made to the last rename, so that a termination
  // acts on the old database or on the repaired one, never between.
  TerminationHold hold(HOLD_TERMINATION_AND_BREAK);
  // The files that change, and the kept file with them, are replaced as one,
  // through a journal that the next program to open the database settles
  // after a kill: the kept file gets its name only once the repaired
  // database has its own.  One file alone is replaced on its own: the other,
  // as it stands, serves it as before.
  DbPairFiles files;
  files.table = make_table;
  files.memo = make_memo;
  files.with = plan.kept.empty() ? nullptr : REPAIR_KEPT_SUFFIX;
  Pair pair;
  const std::string not_made = std::string("not repaired") + as_was + ": ";
  const bool both = make_table && make_memo;
  const HostFileId like = rq.output ? host_new_file_like() : old.table_id;
  if (db_pair_begin(target.c_str(), rq.output ? DB_PAIR_NEW : DB_PAIR_REPLACE, like, &pair.p, files) != 0) {
    const std::string blocker = db_pair_blocker(target.c_str(), files.with);
    stop(out, REPAIR_FAILED,
         not_made + (both ? "its new files cannot be made beside it" : "the new file could not be made beside it") +
             (blocker.empty() ? "" : ": " + blocker + " already exists (remove it)"));
    return;
  }
  pair.begun = true;
  if ((make_memo && !write_new(&pair.p.memo, [&](int fd) { return repair_write_memo(&old.memo, plan, fd); })) ||
      (make_table && !write_new(&pair.p.table, [&](int fd) { return repair_write_table(old.table, plan, fd); }))) {
    stop(out, REPAIR_FAILED,
         not_made + (both ? "the new files could not be written beside it" : "the new file could not be made beside it"));
    return;
  }
  if (files.with && !write_new(&pair.p.with, [&](int fd) {
        return repair_write_kept(old.table, old.memo, plan, rq.given, fd);
      })) {
    stop(out, REPAIR_FAILED, not_made + "the kept file could not be made beside it");
    return;
  }
  std::string why;
  if (!check_new(&old, make_table ? &pair.p.table : nullptr, make_memo ? &pair.p.memo : nullptr, &why)) {
    stop(out, REPAIR_FAILED, why);
    return;
  }
  fault_step(REPAIR_STEP_CHECKED);
  if (db_pair_ready(&pair.p, old.table_id, old.memo_id) != 0) {
    stop(out, REPAIR_FAILED, not_made + "the new files could not be forced to the disk");
    return;
  }
  if (host_termination_pending()) {
    stop(out, REPAIR_FAILED, not_made + "stopped by a termination signal");
    return;
  }
  // Why before the renames: a kept file that can get no name would leave
  // the repaired database with its journal.
  if (files.with && db_pair_with_free(target.c_str(), files.with).empty()) {
    stop(out, REPAIR_FAILED, not_made + "the kept file could not be given a name beside it");
    return;
  }
  const std::string changed =
      "not repaired: another program that takes no lock changed the database meanwhile; it is left as that program "
      "left it";
  std::string put_why;
  // Why the stamps: a program that takes no lock may have written the old
  // files meanwhile, and its changes would be lost.
  switch (db_pair_put(&pair.p, rq.output ? nullptr : &old.table_stamp, rq.output ? nullptr : &old.memo_stamp)) {
    case DB_PAIR_PUT: break;
    case DB_PAIR_CHANGED: put_why = changed; break;
    case DB_PAIR_NAMES_TAKEN: put_why = not_made + "its names were taken meanwhile"; break;
    case DB_PAIR_NOT_PUT:
      put_why = not_made + (both ? "the new files could not be put in place" : "the new file could not be put in place");
      break;
    case DB_PAIR_HALF:
      // The journal stays: the next program that opens the database puts
      // the new memo file in place and names the kept file.
      stop(out, REPAIR_FAILED,
           "the repaired table is in place, but the memo file could not follow it: the next program that opens the "
           "database puts it in place (run pelmo check)");
      return;
    case DB_PAIR_WITH_UNNAMED:
      stop(out, REPAIR_FAILED,
           "the repaired database is in place, but its kept file could not be given its name: the next program that "
           "opens the database names it (run pelmo check)");
      return;
  }
  if (!put_why.empty()) {
    stop(out, REPAIR_FAILED, put_why);
    return;
  }
  if (files.with) out->kept_suffix = pair.p.with_name.substr(target.size());
  fault_step(REPAIR_STEP_PUT);
  out->status = plan.changes.empty() ? REPAIR_SOUND : REPAIR_DONE;
}
