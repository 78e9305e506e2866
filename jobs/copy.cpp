#include "jobs/copy.h"

#include <cstring>
#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "db/settle.h"
#include "host/fault.h"
#include "host/file.h"
#include "host/file_lock.h"
#include "host/file_replace.h"
#include "host/signals.h"
#include "host/unnamed_file.h"
#include "jobs/disk.h"
#include "jobs/job_codes.h"
#include "jobs/names.h"
#include "jobs/open_pair.h"

const char COPY_WORK_FILE[] = "PELMO.$WK";

namespace {

// Source sizes plus the spare bytes (files not found count 0).  Why 64 bits:
// a 32-bit sum wraps for files of gigabytes, and a memo file that claims or
// holds 3 GB would then pass the check.
int64_t space_needed(const char* source) {
  return host_file_size(source) + host_file_size(name_memo_of(source).c_str()) + COPY_SPARE_BYTES;
}

}  // namespace

int job_copy_check_source(const char* source, DbTable* table, DbMemo* memo, double wait_seconds, JobAccess access) {
  int code = job_open_existing(source, table, memo, JOB_TABLE_READ, wait_seconds, access);
  if (code != JOB_OK) return code;
  job_close_pair(table, memo);
  return JOB_OK;
}

int job_copy_check_target(const char* source, char* target, bool named_work_file) {
  int code = job_check_table_name(target, JOB_NAME_NEW);
  if (code != JOB_OK) return code;
  // Why before the memo name is looked at: a copy built beside its names
  // (job_copy_run_beside) killed between its renames left its memo file at
  // the name, which goes with its journal.
  db_settle(target, 0, nullptr);
  code = job_check_memo_free(target);
  if (code != JOB_OK) return code;
  if (!has_disk_space(target, space_needed(source))) return JOB_NO_DISK_SPACE;
  if (!named_work_file) return JOB_OK;
  char current_dir[] = " ";
  if (!has_disk_space(current_dir, COPY_SPARE_BYTES)) return JOB_NO_DISK_SPACE;
  // Why before the question: a work file that cannot be written stops the
  // copy only after the target files are made.
  int writable =
      host_path_exists(COPY_WORK_FILE) ? host_file_writable(COPY_WORK_FILE) : host_dir_writable(COPY_WORK_FILE);
  if (!writable) return JOB_WORK_FILE_UNWRITABLE;
  return JOB_OK;
}

int job_copy_open(const char* source, const char* target, DbTable* table, DbMemo* memo, DbTable* target_table,
                  DbMemo* target_memo, int32_t* count, double wait_seconds, JobAccess access) {
  *count = 0;
  // Why the source's bits: the copy is no more readable than its source (the
  // umask may take more away).
  const int table_mode = host_file_mode(source), memo_mode = host_file_mode(name_memo_of(source).c_str());
  int code = job_make_pair(target, target_table, target_memo, table_mode < 0 ? 0600 : table_mode & 0666,
                           memo_mode < 0 ? 0600 : memo_mode & 0666);
  if (code != JOB_OK) return code;
  return job_copy_open_source(source, table, memo, count, wait_seconds, access);
}

int job_copy_open_source(const char* source, DbTable* table, DbMemo* memo, int32_t* count, double wait_seconds,
                         JobAccess access) {
  *count = 0;
  int code = job_open_pair(source, table, memo, JOB_TABLE_READ, wait_seconds, access);
  if (code != JOB_OK) return code;
  *count = db_reccount(table);
  return *count <= LAYOUT_HELP_RECORD ? JOB_NO_FILE_RECORDS : JOB_OK;
}

namespace {

// Move the memo text of the record in image into the target and append the
// record with its new block.  Returns DB_OK or the failing step's result.
int copy_one(CopyRun* run, const char image[LAYOUT_RECORD_LENGTH]) {
  char values[LAYOUT_FIELD_COUNT][LAYOUT_WIDEST_FIELD + 1];
  layout_cut_field(image, LAYOUT_SOURCELIST_FIELD, values[LAYOUT_SOURCELIST_FIELD]);
  int32_t old_block = dbt_field_block(values[LAYOUT_SOURCELIST_FIELD]);
  int32_t size = 0;
  int result = dbt_export_fd(run->source_memo, old_block, run->work_fd, &size);
  if (result != DB_OK) return result;
  int32_t new_block = 0;
  result = dbt_import_append_fd(run->target_memo, &new_block, run->work_fd, &size);
  // Why: a record appended after a failed import would name a text that the
  // target memo file does not hold.
  if (result != DB_OK) return result;

  const char* value_ptrs[LAYOUT_FIELD_COUNT];
  for (int i = 0; i < LAYOUT_FIELD_COUNT; ++i) value_ptrs[i] = values[i];
  for (int i = 0; i < LAYOUT_SOURCELIST_FIELD; ++i) layout_cut_field(image, i, values[i]);
  layout_format_block(values[LAYOUT_SOURCELIST_FIELD], new_block);
  char record[LAYOUT_RECORD_LENGTH];
  layout_format_record(record, value_ptrs);
  return db_append(run->target, record);
}

int stopped(CopyRun* run, int code, int result) {
  run->stop = {code, result};
  if ((code == JOB_TRANSFER_FAILED || code == JOB_TERMINATED) && run->work_fd >= 0) {
    dbt_work_close(run->work_fd);
    run->work_fd = -1;
  }
  return COPY_STOPPED;
}

}  // namespace

int job_copy_begin(CopyRun* run, DbTable* source, DbMemo* source_memo, DbTable* target, DbMemo* target_memo,
                   int32_t count, const char* unnamed_beside) {
  *run = CopyRun{source, source_memo, target, target_memo, count, LAYOUT_CAPTION_RECORD, 0, -1, {}};
  if (unnamed_beside) {
    run->work_fd = host_file_anonymous(unnamed_beside);
    if (run->work_fd >= 0) return JOB_OK;
    run->stop = {JOB_WORK_FILE_UNWRITABLE, DB_ERR_OPEN};
    return JOB_WORK_FILE_UNWRITABLE;
  }
  int result = dbt_work_open(COPY_WORK_FILE, &run->work_fd);
  // Why the lock: two copies in one directory would pass their texts through
  // the same file and mix them.
  int reason = JOB_WORK_FILE_UNWRITABLE;
  if (result == DB_OK) {
    HostLockResult lock = host_lock_fd(run->work_fd, HOST_LOCK_EXCLUSIVE, 0);
    if (lock == HOST_LOCK_TAKEN) return JOB_OK;
    dbt_work_close(run->work_fd);
    result = DB_ERR_OPEN;
    if (lock == HOST_LOCK_BUSY) reason = JOB_WORK_FILE_IN_USE;
  }
  run->work_fd = -1;
  run->stop = {reason, result};
  return reason;
}

int job_copy_step(CopyRun* run, int32_t records) {
  char image[LAYOUT_RECORD_LENGTH];
  for (int32_t done = 0; done < records && run->next <= run->count; ++done) {
    int32_t n = run->next++;
    int result = db_read(run->source, n, image);
    if (result != DB_OK) return stopped(run, JOB_RECORD_FAILED, result);
    if (n == LAYOUT_CAPTION_RECORD) {
      result = db_append(run->target, image);
    } else if (db_is_deleted(run->source)) {
      continue;
    } else {
      result = copy_one(run, image);
    }
    if (result != DB_OK) return stopped(run, JOB_TRANSFER_FAILED, result);
    ++run->copied;
    // Why here: the record just written is whole; the caller removes the
    // target, which would read as a valid database though partial.
    if (host_termination_pending()) return stopped(run, JOB_TERMINATED, DB_OK);
  }
  if (run->next <= run->count) return COPY_MORE;
  int closed = dbt_work_close(run->work_fd);
  run->work_fd = -1;
  if (closed != DB_OK) return stopped(run, JOB_TRANSFER_FAILED, closed);
  return COPY_DONE;
}

int job_copy_all(CopyRun* run, int32_t slice, JobProgressFn progress, void* context) {
  int status = COPY_MORE;
  while (status == COPY_MORE) {
    status = job_copy_step(run, slice);
    if (progress) progress(context, run->next - 1, run->count);
    fault_step(JOB_STEP_COPY_SLICE);
  }
  return status;
}

CopyOutcome job_copy_run(const char* source, const char* target, DbTable* table, DbMemo* memo, DbTable* target_table,
                         DbMemo* target_memo, int32_t slice, JobProgressFn progress, void* context, double wait_seconds,
                         const char* unnamed_beside) {
  CopyOutcome out;
  TerminationHold hold;
  out.code = job_copy_open(source, target, table, memo, target_table, target_memo, &out.count, wait_seconds);
  CopyRun run{};
  if (out.code == JOB_OK &&
      job_copy_begin(&run, table, memo, target_table, target_memo, out.count, unnamed_beside) == JOB_OK) {
    out.status = job_copy_all(&run, slice, progress, context);
  }
  if (out.status == COPY_DONE) {
    job_close_pair(table, memo);
    out.closed = job_close_pair(target_table, target_memo);
  } else if (host_termination_pending()) {
    job_copy_remove_target(target, target_table, target_memo);
  }
  out.stop = run.stop;
  out.next = run.next;
  return out;
}

void job_copy_remove_target(const char* target, DbTable* target_table, DbMemo* target_memo) {
  host_remove_own(target, db_fd(target_table));
  host_remove_own(name_memo_of(target).c_str(), dbt_fd(target_memo));
  db_close(target_table);
  dbt_close(target_memo);
}
