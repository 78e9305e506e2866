// The compacting copy built beside its names as a new pair
// (db/pair_replace.h): a copy that does not end whole leaves no file it
// made, and a kill leaves no target or the whole one, with what it left
// beside the names for the next program that opens the target's name to
// remove.
#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "db/pair_replace.h"
#include "db/settle.h"
#include "host/file.h"
#include "host/file_replace.h"
#include "host/signals.h"
#include "jobs/copy.h"
#include "jobs/open_pair.h"

namespace {

// Make the new files of pair the empty target database, open into the
// handles.  JOB_OK, or JOB_TABLE_NOT_MADE or JOB_MEMO_NOT_MADE with both
// descriptors closed.
int make_target(DbPairReplace* pair, DbTable* table, DbMemo* memo) {
  const int fd = pair->table.fd, memo_fd = pair->memo.fd;
  pair->table.fd = pair->memo.fd = -1;
  return job_make_pair_fds(fd, memo_fd, table, memo);
}

// What each new file is given before it gets its name: as the system made
// it (its group that of a directory that gives its own), with the mode of a
// file made now less every bit the source's file lacks, so that the copy is
// no more readable than its source.
HostFileId like_of(const HostReplace& made, const char* source_file) {
  HostFileId like = made.made;
  const int mode = host_file_mode(source_file);
  like.mode = host_new_file_like().mode & static_cast<uint32_t>(mode < 0 ? 0600 : mode);
  return like;
}

// Close the target handles, when open, without a word more into the files.
void close_target(DbTable* table, DbMemo* memo) {
  if (db_is_open(table)) {
    table->keep_header = 1;
    db_close(table);
  }
  dbt_close(memo);
}

}  // namespace

CopyOutcome job_copy_run_beside(const char* source, const char* target, DbTable* table, DbMemo* memo,
                                DbTable* target_table, DbMemo* target_memo, int32_t slice, JobProgressFn progress,
                                void* context, double wait_seconds) {
  CopyOutcome out;
  // Held from the journal made on, so that whatever breaks the copy off
  // removes what it made before the program ends.
  TerminationHold hold(HOLD_TERMINATION_AND_BREAK);
  DbPairReplace pair;
  if (db_pair_begin(target, DB_PAIR_NEW, host_new_file_like(), &pair) != 0) {
    // Why apart: another copy into the name at work holds its journal, and
    // its new files are no leftover for the user to remove.
    out.code = db_settle(target, 0, nullptr) == DB_SETTLE_HELD ? JOB_TABLE_NOT_MADE : JOB_TABLE_NOT_REPLACED;
    return out;
  }
  const HostFileId like_table = like_of(pair.table, source),
                   like_memo = like_of(pair.memo, name_memo_of(source).c_str());
  out.code = make_target(&pair, target_table, target_memo);
  if (out.code == JOB_OK) out.code = job_copy_open_source(source, table, memo, &out.count, wait_seconds, JOB_UNCHANGED);
  CopyRun run{};
  // Why a work file without a name: two copies in one directory never meet
  // in it, nobody else can read or change the texts on their way, and
  // nothing of it is left behind.
  if (out.code == JOB_OK && job_copy_begin(&run, table, memo, target_table, target_memo, out.count, target) == JOB_OK)
    out.status = job_copy_all(&run, slice, progress, context);
  job_close_pair(table, memo);
  if (out.status == COPY_DONE) {
    // Why the header before the close: the close must write nothing more
    // after the files are forced.  Then both files, their bytes and their
    // permission bits, are forced to the disk before either has a name a
    // reader finds (db_pair_ready, a sync the system cannot confirm being a
    // failure), and the names are taken over nothing, the memo file first,
    // the directory forced after them, so that a copy reported done is
    // still there after a power cut.
    out.forced = db_flush_header(target_table) == DB_OK ? DB_OK : DB_ERR_IO;
    out.closed = job_close_pair(target_table, target_memo);
    if (out.forced == DB_OK && out.closed == DB_OK && db_pair_ready(&pair, like_table, like_memo) != 0)
      out.forced = DB_ERR_IO;
    out.placed = out.forced == DB_OK && out.closed == DB_OK && !host_termination_pending() &&
                 db_pair_put(&pair, nullptr, nullptr) == DB_PAIR_PUT;
  }
  if (run.work_fd >= 0) dbt_work_close(run.work_fd);
  if (!out.placed) close_target(target_table, target_memo);
  // What was not put in place goes, the journal last.
  db_pair_end(&pair);
  out.stop = run.stop;
  out.next = run.next;
  return out;
}
