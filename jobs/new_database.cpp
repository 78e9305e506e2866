#include "jobs/new_database.h"

#include <cstring>
#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "db/pair_replace.h"
#include "db/settle.h"
#include "host/fault.h"
#include "host/file.h"
#include "host/file_lock.h"
#include "host/file_replace.h"
#include "host/signals.h"
#include "jobs/disk.h"
#include "jobs/names.h"
#include "jobs/open_pair.h"

namespace {

// Room a new database needs where it is made.
constexpr int32_t CREATE_SPACE_NEEDED = 16000;

// A record of blank name, size, date, time and memo fields with the captions.
void caption_record(char image[LAYOUT_RECORD_LENGTH], const char* const captions[JOB_CAPTIONS]) {
  const char* values[LAYOUT_FIELD_COUNT] = {};
  for (int i = 0; i < JOB_CAPTIONS; ++i) values[LAYOUT_FIRST_CAPTION_FIELD + i] = captions[i];
  layout_format_record(image, values);
}

int append_default_captions(DbTable* table) {
  char image[LAYOUT_RECORD_LENGTH];
  caption_record(image, LAYOUT_CAPTIONS);
  return db_append(table, image);
}

// The help text as the next memo text, then the help record that names it.
JobStop append_help_record(DbTable* table, DbMemo* memo) {
  int32_t block = 0;
  auto length = static_cast<uint16_t>(std::strlen(LAYOUT_HELP_TEXT));
  if (dbt_write_append(memo, &block, LAYOUT_HELP_TEXT, length) != DB_OK) return {JOB_HELP_NOT_STORED, DB_OK};
  char source_list[11];
  layout_format_block(source_list, block);
  const char* values[LAYOUT_FIELD_COUNT] = {LAYOUT_HELP_NAME, "", "", "", LAYOUT_HELP_NOTICE};
  values[LAYOUT_SOURCELIST_FIELD] = source_list;
  char image[LAYOUT_RECORD_LENGTH];
  layout_format_record(image, values);
  int r = db_append(table, image);
  if (r != DB_OK) return {JOB_RECORD_FAILED, r};
  return {};
}

// Record 1 with the default captions, then the kept ones over them (when
// kept is not null), the help text and the help record, and both files
// closed, also when the help text was not stored; a failed record leaves
// them open.  As job_write_new_database says after the files are made.
JobStop fill_new_database(DbTable* table, DbMemo* memo, const JobCaptions* kept) {
  int r = append_default_captions(table);
  if (r != DB_OK) return {JOB_RECORD_FAILED, r};
  if (kept) {
    r = job_write_captions(table, kept);
    if (r != DB_OK) return {JOB_RECORD_FAILED, r};
  }
  const JobStop stop = append_help_record(table, memo);
  if (stop.code == JOB_RECORD_FAILED) return stop;
  job_close_pair(table, memo);
  return stop;
}

// Open the new files of pair into table and memo, both empty.
JobStop open_new_files(DbPairReplace* pair, DbTable* table, DbMemo* memo) {
  int fd = pair->table.fd;
  pair->table.fd = -1;
  if (db_create_fd(fd, LAYOUT_FIELD_COUNT, LAYOUT_FIELDS) != DB_OK || db_open_fd(fd, table) != DB_OK) {
    host_file_close(fd);
    return {JOB_TABLE_NOT_REPLACED, DB_OK};
  }
  fd = pair->memo.fd;
  pair->memo.fd = -1;
  if (dbt_create_fd(fd) != DB_OK || dbt_open_fd(fd, memo) != DB_OK) {
    host_file_close(fd);
    return {JOB_MEMO_NOT_REPLACED, DB_OK};
  }
  return {};
}

JobStop stop_of(DbPairPut put) {
  switch (put) {
    case DB_PAIR_PUT: return {};
    case DB_PAIR_CHANGED: return {JOB_TABLE_CHANGED, DB_OK};
    case DB_PAIR_NAMES_TAKEN:
    case DB_PAIR_NOT_PUT: return {JOB_TABLE_NOT_REPLACED, DB_OK};
    case DB_PAIR_HALF:
    case DB_PAIR_WITH_UNNAMED: return {JOB_MEMO_NOT_REPLACED, DB_OK};
  }
  return {JOB_TABLE_NOT_REPLACED, DB_OK};
}

// The old table's lock and what the job compares at the renames: the lock
// old holds, or one taken now.
struct OldHeld {
  HostFileGuard taken{-1};
  int fd = -1;
  HostFileStamp table_read{}, memo_read{};
};
JobStop hold_old(const char* name, const std::string& memo_name, const JobOldFiles* old, double wait_seconds,
                 OldHeld* held) {
  if (old && old->lock.fd >= 0) {
    held->fd = old->lock.fd;
    held->table_read = old->table_read;
    held->memo_read = old->memo_read;
    return {};
  }
  DbLockOutcome lock;
  held->taken.fd = db_lock_table(name, HOST_OPEN_IN_PLACE, HOST_LOCK_EXCLUSIVE, wait_seconds, &lock);
  held->fd = held->taken.fd;
  if (held->fd < 0)
    return {lock.lock == HOST_LOCK_BUSY ? JOB_TABLE_IN_USE
            : lock.unsettled            ? JOB_UNSETTLED
                                        : JOB_TABLE_NOT_REPLACED,
            DB_OK};
  if (!host_file_stamp(held->fd, &held->table_read)) return {JOB_TABLE_NOT_REPLACED, DB_OK};
  if (!host_name_stamp(memo_name.c_str(), &held->memo_read)) return {JOB_MEMO_NOT_REPLACED, DB_OK};
  return {};
}

// Delete-all's way: the new database is built beside the old one and put in
// its place as one (db/pair_replace.h), so that the old files are never
// written, a kill leaves the old database or the new one, and a failure on
// the way leaves the old one.
JobStop rebuild_beside(const char* name, const JobCaptions* kept, DbTable* table, DbMemo* memo,
                       const JobOldFiles* checked, double wait_seconds) {
  const std::string memo_name = name_memo_of(name);
  // Why the lock: no other program may read or write the old table from the
  // reading of its captions to the renames.
  OldHeld held;
  JobStop stop = hold_old(name, memo_name, checked, wait_seconds, &held);
  if (stop.code != JOB_OK) return stop;
  HostFileId old_table{}, old_memo{};
  // Why: a name that holds a symbolic link or no regular file is no database
  // this job checked; nothing is put in its place.
  if (!host_fd_id(held.fd, &old_table) || (checked && !host_same_file(old_table, checked->table))) {
    return {JOB_TABLE_NOT_REPLACED, DB_OK};
  }
  if (!host_name_id(memo_name.c_str(), &old_memo) || (checked && !host_same_file(old_memo, checked->memo))) {
    return {JOB_MEMO_NOT_REPLACED, DB_OK};
  }
  DbPairReplace pair;
  if (db_pair_begin(name, DB_PAIR_REPLACE, old_table, &pair) != 0) return {JOB_TABLE_NOT_REPLACED, DB_OK};
  stop = open_new_files(&pair, table, memo);
  if (stop.code == JOB_OK) stop = fill_new_database(table, memo, kept);
  if (stop.code == JOB_OK && db_pair_ready(&pair, old_table, old_memo) != 0) stop = {JOB_TABLE_NOT_REPLACED, DB_OK};
  if (stop.code == JOB_OK) stop = stop_of(db_pair_put(&pair, &held.table_read, &held.memo_read));
  // Closing what a failure left open is harmless once the files are done.
  // The lock on the old table goes last (held, or the caller's old).
  job_close_pair(table, memo);
  db_pair_end(&pair);
  return stop;
}

// Create's way: both files built beside the free names under the work names
// of a new pair (db/pair_replace.h: made exclusively, never through a link,
// locked, with the journal that names them), forced to the disk and put in
// place over nothing, the memo file first and the table last.  A kill at any
// moment leaves no database or the whole new one (what it left beside the
// names the next program settles); a failure on the way, and a name that
// something took meanwhile, leave nothing of this job.
JobStop create_beside(const char* name, DbTable* table, DbMemo* memo) {
  DbPairReplace pair;
  if (db_pair_begin(name, DB_PAIR_NEW, host_new_file_like(), &pair) != 0) {
    // Why apart: another create of the name at work holds its journal, and
    // its new files are no leftover for the user to remove.
    return {db_settle(name, 0, nullptr) == DB_SETTLE_HELD ? JOB_TABLE_NOT_MADE : JOB_TABLE_NOT_REPLACED, DB_OK};
  }
  JobStop stop = open_new_files(&pair, table, memo);
  if (stop.code == JOB_TABLE_NOT_REPLACED) stop.code = JOB_TABLE_NOT_MADE;
  if (stop.code == JOB_MEMO_NOT_REPLACED) stop.code = JOB_MEMO_NOT_MADE;
  if (stop.code == JOB_OK) stop = fill_new_database(table, memo, nullptr);
  // Each file as the system made it (its group that of a directory that
  // gives its own), with the mode of a file made now.
  HostFileId like_table = pair.table.made, like_memo = pair.memo.made;
  like_table.mode = like_memo.mode = host_new_file_like().mode;
  if (stop.code == JOB_OK && db_pair_ready(&pair, like_table, like_memo) != 0) stop = {JOB_TABLE_NOT_MADE, DB_OK};
  // Why the memo file's put tells which: it takes its name first, so a
  // memo file that was put met a table name that was not free.
  if (stop.code == JOB_OK && db_pair_put(&pair, nullptr, nullptr) != DB_PAIR_PUT)
    stop = {pair.memo.put ? JOB_TABLE_NOT_MADE : JOB_MEMO_NOT_MADE, DB_OK};
  job_close_pair(table, memo);
  db_pair_end(&pair);
  return stop;
}

// Create's way in place: the table and then the memo file made at their
// names, and written there in the order record 1, help text, record 2; a
// failure leaves what was written so far.
JobStop create_in_place(const char* name, DbTable* table, DbMemo* memo) {
  const int code = job_make_pair(name, table, memo);
  if (code != JOB_OK) return {code, DB_OK};
  fault_step(JOB_STEP_CREATE_MADE);
  return fill_new_database(table, memo, nullptr);
}

}  // namespace

int job_create_check(char* name) {
  int code = job_check_table_name(name, JOB_NAME_NEW);
  if (code != JOB_OK) return code;
  // Why before the memo name is looked at: a create killed between its
  // renames left its memo file at the name, which goes with its journal.
  db_settle(name, 0, nullptr);
  code = job_check_memo_free(name);
  if (code != JOB_OK) return code;
  if (!has_disk_space(name, CREATE_SPACE_NEEDED)) return JOB_NO_DISK_SPACE;
  fault_step(JOB_STEP_CREATE_CHECKED);
  return JOB_OK;
}

int job_read_captions(DbTable* table, JobCaptions* kept) {
  char image[LAYOUT_RECORD_LENGTH];
  int r = db_read(table, LAYOUT_CAPTION_RECORD, image);
  if (r != DB_OK) return r;
  for (int i = 0; i < JOB_CAPTIONS; ++i) layout_cut_field(image, LAYOUT_FIRST_CAPTION_FIELD + i, kept->text[i]);
  return DB_OK;
}

int job_write_captions(DbTable* table, const JobCaptions* kept) {
  const char* captions[JOB_CAPTIONS];
  for (int i = 0; i < JOB_CAPTIONS; ++i) captions[i] = kept->text[i];
  char image[LAYOUT_RECORD_LENGTH];
  caption_record(image, captions);
  return db_write(table, LAYOUT_CAPTION_RECORD, image);
}

int job_check_old_files(const char* name, DbTable* table, DbMemo* memo, JobOldFiles* old) {
  int code = JOB_OK;
  if (!host_fd_id(db_fd(table), &old->table) || !host_fd_is_name(db_fd(table), name)) {
    code = JOB_TABLE_NOT_OWN;
  } else if (!host_dir_writable(name)) {
    code = JOB_DIR_NOT_WRITABLE;
  } else if (!host_fd_id(dbt_fd(memo), &old->memo) || !host_fd_is_name(dbt_fd(memo), name_memo_of(name).c_str())) {
    code = JOB_MEMO_NOT_OWN;
  }
  if (code != JOB_OK) {
    db_close(table);
    dbt_close(memo);
  }
  return code;
}

int job_keep_old_database(const char* name, DbTable* table, DbMemo* memo, JobOldFiles* old, JobCaptions* kept,
                          int* read) {
  *read = DB_OK;
  const int code = job_check_old_files(name, table, memo, old);
  if (code != JOB_OK) return code;
  *read = job_read_captions(table, kept);
  // Why a descriptor of its own: the lock stays while the database is
  // closed for the question.
  old->lock.fd = host_file_dup(db_fd(table));
  job_close_pair(table, memo);
  // Why after the close: a close by the engine's rules may rewrite the
  // header, and the stamps are of the files as the job leaves them.
  if (old->lock.fd < 0 || !host_file_stamp(old->lock.fd, &old->table_read)) return JOB_TABLE_NOT_OWN;
  if (!host_name_stamp(name_memo_of(name).c_str(), &old->memo_read)) return JOB_MEMO_NOT_OWN;
  fault_step(JOB_STEP_CAPTIONS_READ);
  return JOB_OK;
}

int job_same_old_files(const char* name, const JobOldFiles* old) {
  HostFileId now{};
  if (!host_name_id(name, &now) || !host_same_file(now, old->table)) return JOB_TABLE_NOT_OWN;
  if (!host_name_id(name_memo_of(name).c_str(), &now) || !host_same_file(now, old->memo)) return JOB_MEMO_NOT_OWN;
  return JOB_OK;
}

JobStop job_write_new_database(const char* name, JobCreateWay way, DbTable* table, DbMemo* memo) {
  // Why: a termination that arrives meanwhile acts once the files are whole.
  TerminationHold hold;
  if (way == JOB_CREATE_BESIDE) return create_beside(name, table, memo);
  return create_in_place(name, table, memo);
}

JobStop job_write_new_database(const char* name, const JobCaptions* kept, DbTable* table, DbMemo* memo,
                               const JobOldFiles* old, double wait_seconds) {
  // Why: a termination that arrives meanwhile acts once the files are whole.
  TerminationHold hold;
  return rebuild_beside(name, kept, table, memo, old, wait_seconds);
}
