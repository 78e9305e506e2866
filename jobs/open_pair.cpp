#include "jobs/open_pair.h"

#include <string>

#include "db/layout.h"
#include "jobs/job_codes.h"
#include "jobs/names.h"

int job_open_pair(const char* name, DbTable* table, DbMemo* memo) {
  if (db_open(name, table) != DB_OK) return MSG_CANNOT_OPEN;
  if (db_reclen(table) != LAYOUT_RECORD_LENGTH) {
    db_close(table);
    return MSG_BAD_STRUCTURE;
  }
  std::string memo_name = name_memo_of(name);
  if (dbt_open(memo_name.c_str(), memo) == DB_OK) return JOB_OK;
  db_close(table);
  return MSG_DBT_CANNOT_OPEN;
}

int job_make_pair(const char* name, DbTable* table, DbMemo* memo) {
  if (db_create(name, LAYOUT_FIELD_COUNT, LAYOUT_FIELDS) != DB_OK) return MSG_CANNOT_OPEN;
  if (dbt_create(name_memo_of(name).c_str()) != DB_OK) return MSG_DBT_CANNOT_OPEN;
  return job_open_pair(name, table, memo);
}

int job_open_existing(const char* name, DbTable* table, DbMemo* memo) {
  int code = job_check_table_name(name, JOB_NAME_EXISTING);
  if (code != JOB_OK) return code;
  return job_open_pair(name, table, memo);
}
