// The repair run: open, plan, build beside, check, put in place.
#include "pelmo/repair/repair.h"

#include <cerrno>
#include <string>

#include "db/journal.h"
#include "db/memo.h"
#include "db/read_only.h"
#include "host/error_reason.h"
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

// A new file built beside the name it is to take: its descriptor closed and
// the file removed, unless it was put in place, when the run ends.
struct Beside {
  HostReplace r;
  Beside() = default;
  ~Beside() {
    if (r.fd >= 0) host_file_close(r.fd);
    r.fd = -1;
    host_replace_drop(&r);
  }
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;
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
    return stop(out, REPAIR_UNREADABLE, lock.why + " (" + std::string(rq.given) + DB_JOURNAL_SUFFIX + ")");
  if (fd < 0 && lock.lock == HOST_LOCK_BUSY) {
    out->in_use = true;
    return stop(out, REPAIR_REFUSED, "is in use by another process");
  }
  if (fd < 0) {
    const int error = errno;
    if (in_place && (error == ELOOP || error == EISDIR || error == EINVAL))
      return stop(out, REPAIR_REFUSED, "not a regular file of its own name (repair the file a symbolic link names, or write the repaired database elsewhere with -o)");
    if (in_place && (error == EACCES || error == EPERM || error == EROFS))
      return stop(out, REPAIR_REFUSED, "cannot be opened for writing: " + host_error_reason(error) + " (-o writes the repaired database elsewhere)");
    return stop(out, REPAIR_UNREADABLE, "cannot be read: " + host_error_reason(error));
  }
  const int opened = db_open_read_fd(fd, &old->table);
  if (opened != DB_OK) {
    return stop(out, REPAIR_UNREADABLE,
                opened == DB_ERR_EOF ? "is shorter than a table header" : "cannot be read: " + host_error_reason(errno));
  }
  const std::string mismatch = layout_mismatch(old->table);
  if (!mismatch.empty() && !repair_header_is_pelmora(old->table)) {
    out->not_pelmora = mismatch;
    return stop(out, REPAIR_REFUSED, "is no Pelmora table: " + mismatch);
  }
  old->memo_name = name_memo_of(rq.name);
  const int memo = dbt_open_read(old->memo_name.c_str(), &old->memo);
  if (memo != DB_OK) {
    const std::string shown = name_memo_of(rq.given);
    return stop(out, REPAIR_UNREADABLE,
                memo == DB_ERR_EOF ? "its memo file " + shown + " is shorter than a memo header"
                                   : "its memo file " + shown + " cannot be read: " + host_error_reason(errno));
  }
  if (!host_file_stamp(old->table.fd, &old->table_stamp) || !host_file_stamp(old->memo.fd, &old->memo_stamp) ||
      !host_fd_id(old->table.fd, &old->table_id) || !host_fd_id(old->memo.fd, &old->memo_id))
    return stop(out, REPAIR_UNREADABLE, "its files cannot be looked at");
  if (!in_place) return true;
  if (!host_fd_is_name(old->table.fd, rq.name))
    return stop(out, REPAIR_REFUSED, "not a regular file of its own name (it was replaced while it was opened)");
  if (!host_fd_is_name(old->memo.fd, old->memo_name.c_str()))
    return stop(out, REPAIR_REFUSED, "its memo file " + name_memo_of(rq.given) +
                                         " is no regular file of its own name (a symbolic link?); -o writes the repaired database elsewhere");
  if (!host_dir_writable(rq.name))
    return stop(out, REPAIR_REFUSED, "its directory takes no new file, so the repaired files cannot be built beside it");
  return true;
}

// Check the new database before it gets its names: the new files where they
// were made, the old ones where they are kept.  False with *why when it is
// not sound.
bool check_new(Old* old, const Beside* table, const Beside* memo, std::string* why) {
  ReadDb built;  // the new files, read back; closed on return
  DbReadTable& t = built.table;
  DbReadMemo& m = built.memo;
  const DbReadTable* tp = &old->table;
  DbReadMemo* mp = &old->memo;
  HostFileId id{};
  bool ok = true;
  if (table) {
    ok = db_open_read(table->r.name.c_str(), &t) == DB_OK && host_fd_id(t.fd, &id) && host_same_file(id, table->r.made);
    tp = &t;
  }
  if (ok && memo) {
    ok = dbt_open_read(memo->r.name.c_str(), &m) == DB_OK && host_fd_id(m.fd, &id) && host_same_file(id, memo->r.made);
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

// Give the kept file the first free name of base + ".kept", ".kept.2", ...
bool place_kept(Beside* kept, const std::string& base, std::string* suffix) {
  for (int i = 1; i <= 1000; ++i) {
    std::string s = REPAIR_KEPT_SUFFIX;
    if (i > 1) s += "." + std::to_string(i);
    if (host_replace_take_name(&kept->r, (base + s).c_str()) == 0) {
      *suffix = s;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Make a new file beside path and write it with write(fd).  The new table
// is locked exclusively from the start, so that nobody opens it before it is
// whole and in place.
template <typename Write>
bool build(Beside* b, const std::string& path, bool lock, Write write) {
  if (host_replace_begin(path.c_str(), &b->r) != 0) return false;
  if (lock && host_lock_fd(b->r.fd, HOST_LOCK_EXCLUSIVE, 0) != HOST_LOCK_TAKEN) return false;
  const bool written = write(b->r.fd);
  const int fd = b->r.fd;
  b->r.fd = -1;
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
    case REPAIR_PLAN_UNREADABLE: stop(out, REPAIR_UNREADABLE, "a read of the table or its memo file failed"); return;
    case REPAIR_PLAN_TOO_LARGE:
      stop(out, REPAIR_FAILED, "not repaired: the memo file would need more blocks than a memo file can number");
      return;
  }
  if (rq.dry_run || (!rq.output && plan.changes.empty())) {
    out->status = plan.changes.empty() ? REPAIR_SOUND : REPAIR_LISTED;
    return;
  }
  const std::string target = rq.output ? rq.output : rq.name;
  const std::string target_memo = name_memo_of(target.c_str());
  const bool make_table = rq.output || plan.table_changes;
  const bool make_memo = rq.output || plan.memo_changes;
  const char* as_was = rq.output ? "" : ", the database is as it was";
  const int64_t need = (make_table ? plan.table_size : 0) + (make_memo ? plan.memo_size : 0) +
                       (plan.kept.empty() ? 0 : plan.kept_bytes + 512 * static_cast<int64_t>(plan.kept.size() + 1));
  const int64_t free_bytes = host_free_bytes(target.c_str());
  if (free_bytes >= 0 && free_bytes <= need) {
    stop(out, REPAIR_FAILED, std::string("not repaired") + as_was + ": not enough free disk space: the repair writes " +
                                 std::to_string(need) + " bytes, " + std::to_string(free_bytes) + " are free");
    return;
  }
  // Held from the first file made to the last rename, so that a termination
  // acts on the old database or on the repaired one, never between.
  TerminationHold hold(HOLD_TERMINATION_AND_BREAK);
  Beside table, memo, kept;
  const std::string not_made = std::string("not repaired") + as_was + ": ";
  if (make_memo && !build(&memo, target_memo, false, [&](int fd) { return repair_write_memo(&old.memo, plan, fd); })) {
    stop(out, REPAIR_FAILED, not_made + "the new memo file could not be made beside it");
    return;
  }
  if (make_table && !build(&table, target, true, [&](int fd) { return repair_write_table(old.table, plan, fd); })) {
    stop(out, REPAIR_FAILED, not_made + "the new table could not be made beside it");
    return;
  }
  if (!plan.kept.empty() &&
      !build(&kept, target, false, [&](int fd) { return repair_write_kept(old.table, old.memo, plan, rq.given, fd); })) {
    stop(out, REPAIR_FAILED, not_made + "the kept file could not be made beside it");
    return;
  }
  std::string why;
  if (!check_new(&old, make_table ? &table : nullptr, make_memo ? &memo : nullptr, &why)) {
    stop(out, REPAIR_FAILED, why);
    return;
  }
  if ((make_table && host_replace_ready(&table.r, old.table_id) != 0) ||
      (make_memo && host_replace_ready(&memo.r, old.memo_id) != 0) ||
      (!plan.kept.empty() && host_replace_ready(&kept.r, old.table_id) != 0)) {
    stop(out, REPAIR_FAILED, not_made + "the new files could not be forced to the disk");
    return;
  }
  if (host_termination_pending()) {
    stop(out, REPAIR_FAILED, not_made + "stopped by a termination signal");
    return;
  }
  // Why directly before the renames: a program that takes no lock may have
  // written the old files meanwhile, and its changes would be lost.
  if (!rq.output && (!host_file_unchanged(rq.name, old.table_stamp) ||
                     !host_file_unchanged(old.memo_name.c_str(), old.memo_stamp))) {
    stop(out, REPAIR_FAILED, "not repaired: another program that takes no lock changed the database meanwhile; it is left as that program left it");
    return;
  }
  if (!plan.kept.empty() && !place_kept(&kept, target, &out->kept_suffix)) {
    stop(out, REPAIR_FAILED, not_made + "the kept file could not be given a name beside it");
    return;
  }
  int put = 0;
  if (rq.output) {
    // Into names that must still be free, the memo file first, so that a
    // table never stands without its memo file.
    put = host_replace_take_name(&memo.r, target_memo.c_str()) == 0 ? 0 : -1;
    if (put == 0 && host_replace_take_name(&table.r, target.c_str()) != 0) {
      host_remove_own(target_memo.c_str(), memo.r.own_fd);
      put = -1;
    }
  } else if (make_table && make_memo) {
    // The memo file first: it keeps the old one's bytes at their offsets,
    // so the old table reads from it what it read before.
    put = host_replace_put_pair(&memo.r, target_memo.c_str(), &table.r, target.c_str());
  } else {
    put = host_replace_put(make_memo ? &memo.r : &table.r, make_memo ? target_memo.c_str() : target.c_str()) == 0 ? 0 : -1;
  }
  if (put > 0) {
    stop(out, REPAIR_FAILED,
         "not repaired: the new memo file is in place (it serves the old table as the old one did), but the new table "
         "could not follow it; run pelmo repair again");
    return;
  }
  if (put < 0) {
    if (kept.r.put) host_remove_own((target + out->kept_suffix).c_str(), kept.r.own_fd);
    out->kept_suffix.clear();
    stop(out, REPAIR_FAILED, not_made + (rq.output ? "its names were taken meanwhile" : "the new files could not be put in place"));
    return;
  }
  out->status = plan.changes.empty() ? REPAIR_SOUND : REPAIR_DONE;
}
