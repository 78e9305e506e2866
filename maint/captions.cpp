// Keeping the captions of record 1 of main_table and writing them back.
#include "maint/captions.h"

#include <cstring>

#include "console/sjis.h"
#include "db/layout.h"
#include "db/table.h"
#include "host/console_out.h"
#include "maint/frame.h"
#include "maint/handles.h"
#include "maint/jobs.h"

namespace {

JobCaptions kept;

// Index of FIELD_A in the layout's field list; FIELD_B to FIELD_E follow it.
constexpr int FIRST_CAPTION_FIELD = 4;

}  // namespace

void captions_clear() { std::memset(&kept, 0, sizeof kept); }

const char* kept_caption(int i) { return kept.text[i]; }

const JobCaptions* kept_captions() { return &kept; }

// Reads record 1 and keeps FIELD_A to FIELD_E, a double-byte character cut
// by a field boundary turned into spaces.  A failed read prints its line on
// standard output and leaves the kept captions as they were; the job goes on.
int keep_captions() {
  char image[LAYOUT_RECORD_LENGTH];
  image[LAYOUT_IMAGE_LENGTH] = '\0';
  int result = db_read(&main_table, LAYOUT_CAPTION_RECORD, image);
  if (result == DB_ERR_OPEN || result == DB_ERR_IO) {
    host_console_puts("ファイルエラー\n");
    return 0;
  }
  if (result == DB_ERR_EOF || result == DB_ERR_BOF) {
    host_console_puts("レコードエラー\n");
    return 0;
  }
  for (int i = 0; i < CAPTION_COUNT; ++i) {
    const LayoutField& f = LAYOUT_FIELD_AT[FIRST_CAPTION_FIELD + i];
    std::memcpy(kept.text[i], sj_mid(image, f.offset, f.width), CAPTION_WIDTH);
    kept.text[i][CAPTION_WIDTH] = '\0';
  }
  return 1;
}

// Overwrites record 1 of main_table: blank name, size, date, time and memo
// fields, the kept captions in FIELD_A to FIELD_E.
int put_back_captions() {
  maint_record_failure_rule(job_write_captions(&main_table, &kept));
  return 1;
}
