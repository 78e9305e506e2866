#include "jobs/new_database.h"

#include <cstring>
#include <string>

#include "db/layout.h"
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
  if (dbt_write_append(memo, &block, LAYOUT_HELP_TEXT, length) != DB_OK) {
    db_close(table);
    dbt_close(memo);
    return {MSG_DBT_CANNOT_OPEN, DB_OK};
  }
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

}  // namespace

int job_create_check(char* name) {
  int code = job_check_table_name(name, JOB_NAME_NEW);
  if (code != JOB_OK) return code;
  code = job_check_memo_free(name);
  if (code != JOB_OK) return code;
  if (!has_disk_space(name, CREATE_SPACE_NEEDED)) return MSG_DISK_SPACE;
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

JobStop job_write_new_database(const char* name, const JobCaptions* kept, DbTable* table, DbMemo* memo) {
  int code = job_make_pair(name, table, memo);
  if (code != JOB_OK) return {code, DB_OK};
  int r = append_default_captions(table);
  if (r != DB_OK) return {JOB_RECORD_FAILED, r};
  if (kept) {
    r = job_write_captions(table, kept);
    if (r != DB_OK) return {JOB_RECORD_FAILED, r};
  }
  JobStop stop = append_help_record(table, memo);
  if (stop.code != JOB_OK) return stop;
  db_close(table);
  dbt_close(memo);
  return {};
}
