#include "jobs/copy.h"

#include <string>

#include "db/layout.h"
#include "host/file.h"
#include "host/file_replace.h"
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

int job_copy_check_source(const char* source, DbTable* table, DbMemo* memo) {
  int code = job_open_existing(source, table, memo);
  if (code != JOB_OK) return code;
  db_close(table);
  dbt_close(memo);
  return JOB_OK;
}

int job_copy_check_target(const char* source, char* target) {
  int code = job_check_table_name(target, JOB_NAME_NEW);
  if (code != JOB_OK) return code;
  code = job_check_memo_free(target);
  if (code != JOB_OK) return code;
  if (!has_disk_space(target, space_needed(source))) return MSG_DISK_SPACE;
  char current_dir[] = " ";
  if (!has_disk_space(current_dir, COPY_SPARE_BYTES)) return MSG_DISK_SPACE;
  // Why before the question: a work file that cannot be written stops the
  // copy only after the target files are made.
  int writable = host_path_exists(COPY_WORK_FILE) ? host_file_writable(COPY_WORK_FILE) : host_dir_writable(COPY_WORK_FILE);
  if (!writable) return MSG_DRIVE_ERROR;
  return JOB_OK;
}

int job_copy_open(const char* source, const char* target, DbTable* table, DbMemo* memo, DbTable* target_table,
                  DbMemo* target_memo, int32_t* count) {
  *count = 0;
  int code = job_make_pair(target, target_table, target_memo);
  if (code != JOB_OK) return code;
  code = job_open_pair(source, table, memo);
  if (code != JOB_OK) return code;
  *count = db_reccount(table);
  return *count <= LAYOUT_HELP_RECORD ? MSG_BAD_STRUCTURE : JOB_OK;
}
