#include "jobs/copy.h"

#include <string>

#include "db/layout.h"
#include "jobs/disk.h"
#include "jobs/job_codes.h"
#include "jobs/names.h"
#include "jobs/open_pair.h"

namespace {

// Source sizes plus the spare bytes, as a 32-bit sum (files not found count 0).
int32_t space_needed(const char* source) {
  uint32_t need = static_cast<uint32_t>(file_size(source));
  need += static_cast<uint32_t>(file_size(name_memo_of(source).c_str()));
  need += static_cast<uint32_t>(COPY_SPARE_BYTES);
  return static_cast<int32_t>(need);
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
