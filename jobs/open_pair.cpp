#include "jobs/open_pair.h"

#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "host/file.h"
#include "jobs/job_codes.h"
#include "jobs/names.h"

int job_open_pair(const char* name, DbTable* table, DbMemo* memo) {
  if (db_open(name, table) != DB_OK) return JOB_TABLE_NOT_OPENED;
  if (db_reclen(table) != LAYOUT_RECORD_LENGTH) {
    db_close(table);
    return JOB_NOT_PELMORA;
  }
  std::string memo_name = name_memo_of(name);
  if (dbt_open(memo_name.c_str(), memo) == DB_OK) return JOB_OK;
  db_close(table);
  return JOB_MEMO_NOT_OPENED;
}

int job_make_pair(const char* name, DbTable* table, DbMemo* memo) {
  int fd = host_file_create_new(name);
  if (fd < 0) return JOB_TABLE_NOT_MADE;
  if (db_create_fd(fd, LAYOUT_FIELD_COUNT, LAYOUT_FIELDS) != DB_OK) {
    host_file_close(fd);
    return JOB_TABLE_NOT_MADE;
  }
  int memo_fd = host_file_create_new(name_memo_of(name).c_str());
  if (memo_fd < 0 || dbt_create_fd(memo_fd) != DB_OK) {
    host_file_close(fd);
    if (memo_fd >= 0) host_file_close(memo_fd);
    return JOB_MEMO_NOT_MADE;
  }
  // Why the descriptors and not the names: a name is opened once, so nothing
  // put at it meanwhile is ever written.
  if (db_open_fd(fd, table) != DB_OK) {
    host_file_close(fd);
    host_file_close(memo_fd);
    return JOB_TABLE_NOT_MADE;
  }
  if (dbt_open_fd(memo_fd, memo) != DB_OK) {
    db_close(table);
    host_file_close(memo_fd);
    return JOB_MEMO_NOT_MADE;
  }
  return JOB_OK;
}

int job_open_existing(const char* name, DbTable* table, DbMemo* memo) {
  int code = job_check_table_name(name, JOB_NAME_EXISTING);
  if (code != JOB_OK) return code;
  return job_open_pair(name, table, memo);
}
