#include "jobs/open_pair.h"

#include <cerrno>
#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "db/settle.h"
#include "host/file.h"
#include "host/file_lock.h"
#include "jobs/job_codes.h"
#include "jobs/names.h"

int job_open_pair(const char* name, DbTable* table, DbMemo* memo, JobTableUse use, double wait_seconds,
                  JobAccess access) {
  DbLockOutcome lock;
  int fd = use == JOB_TABLE_READ ? db_lock_table(name, HOST_OPEN_WRITING, HOST_LOCK_SHARED, wait_seconds, &lock)
                                 : db_lock_table(name, HOST_OPEN_IN_PLACE, HOST_LOCK_EXCLUSIVE, wait_seconds, &lock);
  if (fd < 0 && lock.lock == HOST_LOCK_BUSY) return JOB_TABLE_IN_USE;
  if (fd < 0 && lock.unsettled) return JOB_UNSETTLED;
  // Why apart: a symbolic link, a directory or a device at the name of a
  // table to write is refused, never opened through.
  if (fd < 0) return errno == ELOOP || errno == EISDIR || errno == EINVAL ? JOB_TABLE_NOT_OWN : JOB_TABLE_NOT_OPENED;
  HostFileGuard opened(fd);
  if (db_open_fd(fd, table) != DB_OK) return JOB_TABLE_NOT_OPENED;
  opened.release();  // the table's now
  if (access == JOB_UNCHANGED) table->keep_header = 1;
  JobPairGuard pair(table, memo);
  if (db_reclen(table) != LAYOUT_RECORD_LENGTH) return JOB_NOT_PELMORA;
  if (dbt_open(name_memo_of(name).c_str(), memo) != DB_OK) return JOB_MEMO_NOT_OPENED;
  pair.release();
  return JOB_OK;
}

int job_make_pair(const char* name, DbTable* table, DbMemo* memo, int table_mode, int memo_mode) {
  HostFileGuard made(host_file_create_new_mode(name, table_mode));
  if (made.fd < 0) return JOB_TABLE_NOT_MADE;
  // Why busy counts as a failure to make it: a file this job has just made
  // can be locked by another only if that one took it the moment it appeared.
  if (host_lock_fd(made.fd, HOST_LOCK_EXCLUSIVE, 0) != HOST_LOCK_TAKEN ||
      db_create_fd(made.fd, LAYOUT_FIELD_COUNT, LAYOUT_FIELDS) != DB_OK) {
    return JOB_TABLE_NOT_MADE;
  }
  HostFileGuard memo_made(host_file_create_new_mode(name_memo_of(name).c_str(), memo_mode));
  if (memo_made.fd < 0 || dbt_create_fd(memo_made.fd) != DB_OK) return JOB_MEMO_NOT_MADE;
  // Why the descriptors and not the names: a name is opened once, so nothing
  // put at it meanwhile is ever written.
  if (db_open_fd(made.fd, table) != DB_OK) return JOB_TABLE_NOT_MADE;
  made.release();  // the table's now
  JobPairGuard pair(table, memo);
  if (dbt_open_fd(memo_made.fd, memo) != DB_OK) return JOB_MEMO_NOT_MADE;
  memo_made.release();
  pair.release();
  return JOB_OK;
}

int job_make_pair_fds(int fd, int memo_fd, DbTable* table, DbMemo* memo) {
  // Made in this order so that a failure closes the table's descriptor first.
  HostFileGuard memo_owned(memo_fd);
  HostFileGuard table_owned(fd);
  if (host_lock_fd(fd, HOST_LOCK_EXCLUSIVE, 0) != HOST_LOCK_TAKEN ||
      db_create_fd(fd, LAYOUT_FIELD_COUNT, LAYOUT_FIELDS) != DB_OK) {
    return JOB_TABLE_NOT_MADE;
  }
  if (dbt_create_fd(memo_fd) != DB_OK) return JOB_MEMO_NOT_MADE;
  if (db_open_fd(fd, table) != DB_OK) return JOB_TABLE_NOT_MADE;
  table_owned.release();  // the table's now
  JobPairGuard pair(table, memo);
  if (dbt_open_fd(memo_fd, memo) != DB_OK) return JOB_MEMO_NOT_MADE;
  memo_owned.release();
  pair.release();
  return JOB_OK;
}

int job_close_pair(DbTable* table, DbMemo* memo) {
  const int closed = table && db_is_open(table) ? db_close(table) : DB_OK;
  const int memo_closed = memo && dbt_is_open(memo) ? dbt_close(memo) : DB_OK;
  return closed != DB_OK ? closed : memo_closed;
}

int job_open_existing(const char* name, DbTable* table, DbMemo* memo, JobTableUse use, double wait_seconds,
                      JobAccess access) {
  int code = job_check_table_name(name, JOB_NAME_EXISTING);
  if (code != JOB_OK) return code;
  return job_open_pair(name, table, memo, use, wait_seconds, access);
}
