// The compacting copy built beside its names: a copy that does not end
// whole leaves no file it made, under any name.
#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "host/file.h"
#include "host/file_replace.h"
#include "host/file_sync.h"
#include "host/signals.h"
#include "jobs/copy.h"
#include "jobs/open_pair.h"

namespace {

// The target's two files while they are built under their temporary names.
struct Made {
  std::string table, memo;  // their names now, "" when not made
  HostFileId table_id{}, memo_id{};
};

// Make the two empty target files beside their names and open them into the
// handles.  JOB_OK, or the reason with whatever was made recorded in made.
int make_target(Made* made, const char* source, const std::string& target, const std::string& memo_name, DbTable* table,
                DbMemo* memo) {
  const int fd = host_file_create_beside(target.c_str(), &made->table);
  if (fd < 0) {
    made->table.clear();
    return JOB_TABLE_NOT_MADE;
  }
  host_fd_id(fd, &made->table_id);
  HostFileGuard table_first(fd);
  const int memo_fd = host_file_create_beside(memo_name.c_str(), &made->memo);
  if (memo_fd < 0) {
    made->memo.clear();
    return JOB_MEMO_NOT_MADE;
  }
  host_fd_id(memo_fd, &made->memo_id);
  // Taken again in this order so that a failure closes the table's
  // descriptor first.
  HostFileGuard memo_owned(memo_fd);
  HostFileGuard table_owned(table_first.release());
  // Why the source's bits: the copy is no more readable than its source (the
  // files were made with 0666 less the umask, which stays taken away).
  const int table_mode = host_file_mode(source), memo_mode = host_file_mode(name_memo_of(source).c_str());
  if (host_file_narrow_mode(fd, table_mode < 0 ? 0600 : table_mode) != 0 ||
      host_file_narrow_mode(memo_fd, memo_mode < 0 ? 0600 : memo_mode) != 0) {
    return JOB_TABLE_NOT_MADE;
  }
  return job_make_pair_fds(table_owned.release(), memo_owned.release(), table, memo);
}

// Remove a name when it still holds the file made.
void remove_if_made(const std::string& name, const HostFileId& id) {
  HostFileId now{};
  if (!name.empty() && host_name_id(name.c_str(), &now) && host_same_file(now, id)) host_file_remove(name.c_str());
}

// Close the target handles (when open) and remove every file of the target
// this run made, under whichever name it has by now.
void remove_made(const Made& made, DbTable* table, DbMemo* memo) {
  if (db_is_open(table)) {
    table->keep_header = 1;
    db_close(table);
  }
  dbt_close(memo);
  remove_if_made(made.table, made.table_id);
  remove_if_made(made.memo, made.memo_id);
}

// Write the target table's header and force both target files, their
// bytes and their permission bits, to the disk, before either has a name a
// reader finds.  DB_OK, or DB_ERR_IO (the header not written, or the
// system could not confirm a sync).
int force_target(DbTable* table, DbMemo* memo) {
  // Why the header first: the close would write it after the sync.
  if (db_flush_header(table) != DB_OK) return DB_ERR_IO;
  if (host_file_sync_all(db_fd(table)) != 0 || host_file_sync_all(dbt_fd(memo)) != 0) return DB_ERR_IO;
  return DB_OK;
}

// Give both files their names, never over a file that appeared there: the
// memo file first, so a table never stands without its memo file; then
// force the directory's entries to the disk, so that a copy reported done
// keeps its names.
bool put_in_place(Made* made, const std::string& target, const std::string& memo_name) {
  if (host_file_put_in_place(made->memo.c_str(), memo_name.c_str(), false) != 0) return false;
  made->memo = memo_name;
  if (host_file_put_in_place(made->table.c_str(), target.c_str(), false) != 0) return false;
  made->table = target;
  host_sync_dir_of(target.c_str());
  return true;
}

}  // namespace

CopyOutcome job_copy_run_beside(const char* source, const char* target, DbTable* table, DbMemo* memo,
                                DbTable* target_table, DbMemo* target_memo, int32_t slice, JobProgressFn progress,
                                void* context, double wait_seconds) {
  CopyOutcome out;
  // Held from the first file made on, so that whatever breaks the copy off
  // removes what it made before the program ends.
  TerminationHold hold(HOLD_TERMINATION_AND_BREAK);
  const std::string memo_name = name_memo_of(target);
  Made made;
  out.code = make_target(&made, source, target, memo_name, target_table, target_memo);
  if (out.code == JOB_OK) out.code = job_copy_open_source(source, table, memo, &out.count, wait_seconds, JOB_UNCHANGED);
  CopyRun run{};
  // Why a work file without a name: two copies in one directory never meet
  // in it, nobody else can read or change the texts on their way, and
  // nothing of it is left behind.
  if (out.code == JOB_OK && job_copy_begin(&run, table, memo, target_table, target_memo, out.count, target) == JOB_OK)
    out.status = job_copy_all(&run, slice, progress, context);
  job_close_pair(table, memo);
  if (out.status == COPY_DONE) {
    out.forced = force_target(target_table, target_memo);
    out.closed = job_close_pair(target_table, target_memo);
    out.placed = out.forced == DB_OK && out.closed == DB_OK && !host_termination_pending() &&
                 put_in_place(&made, target, memo_name);
  }
  if (run.work_fd >= 0) dbt_work_close(run.work_fd);
  if (!out.placed) remove_made(made, target_table, target_memo);
  out.stop = run.stop;
  out.next = run.next;
  return out;
}
