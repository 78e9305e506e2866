#include "maint/copy_records.h"

#include <cstring>

#include "console/sjis.h"
#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "maint/frame.h"
#include "maint/handles.h"

namespace {

constexpr int SOURCELIST_FIELD = LAYOUT_FIELD_COUNT - 1;

// Read source record n into image; a failed read ends the program.
void read_source(int32_t n, char image[LAYOUT_RECORD_LENGTH]) {
  image[LAYOUT_IMAGE_LENGTH] = '\0';
  maint_record_failure_rule(db_read(&main_table, n, image));
}

// Move the memo text of the record in image into the target and append the
// record with its new block.  Returns DB_OK or the failing step's result.
int copy_one(const char image[LAYOUT_RECORD_LENGTH], int work_fd) {
  const LayoutField& memo_field = LAYOUT_FIELD_AT[SOURCELIST_FIELD];
  int32_t old_block = dbt_field_block(sj_mid(image, memo_field.offset, memo_field.width));
  int32_t size = 0;
  int result = dbt_export_fd(&main_memo, old_block, work_fd, &size);
  if (result != DB_OK) return result;
  int32_t new_block = 0;
  result = dbt_import_append_fd(&copy_memo, &new_block, work_fd, &size);
  // Why: a record appended after a failed import would name a text that the
  // target memo file does not hold.
  if (result != DB_OK) return result;

  char values[LAYOUT_FIELD_COUNT][SJ_BUFFER_SIZE];
  const char* value_ptrs[LAYOUT_FIELD_COUNT];
  for (int i = 0; i < SOURCELIST_FIELD; ++i) {
    const LayoutField& f = LAYOUT_FIELD_AT[i];
    std::memcpy(values[i], sj_mid(image, f.offset, f.width), static_cast<size_t>(f.width) + 1);
    value_ptrs[i] = values[i];
  }
  layout_format_block(values[SOURCELIST_FIELD], new_block);
  value_ptrs[SOURCELIST_FIELD] = values[SOURCELIST_FIELD];

  char record[LAYOUT_RECORD_LENGTH];
  layout_format_record(record, value_ptrs);
  return db_append(&copy_table, record);
}

// The records after the work file is open.
int copy_through(int32_t count, int work_fd) {
  char image[LAYOUT_RECORD_LENGTH];
  read_source(LAYOUT_CAPTION_RECORD, image);
  int result = db_append(&copy_table, image);
  if (result != DB_OK) return result;

  for (int32_t n = LAYOUT_HELP_RECORD; n <= count; ++n) {
    read_source(n, image);
    if (db_is_deleted(&main_table)) continue;
    result = copy_one(image, work_fd);
    if (result != DB_OK) return result;
  }
  return DB_OK;
}

}  // namespace

int copy_records(int32_t count) {
  int work_fd = -1;
  int result = dbt_work_open(COPY_WORK_FILE, &work_fd);
  if (result != DB_OK) return result;
  result = copy_through(count, work_fd);
  int closed = dbt_work_close(work_fd);
  return result != DB_OK ? result : closed;
}
